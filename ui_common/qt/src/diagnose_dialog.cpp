/*
 * Shows a ready-made report in a read-only text box, with one button that copies the whole text to
 * the clipboard and a default button that closes the dialog. Once built, the text box is the
 * dialog's only holder of the report, and copying reads it back from there.
 */
#include "ui_common/diagnose_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui_common {

QString DiagnoseMenuText() {
  return QStringLiteral("Diagnose...");
}

DiagnoseDialog::DiagnoseDialog(QWidget* parent, const QString& report) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Diagnose"));
  m_text = new QPlainTextEdit(report, this);
  m_text->setReadOnly(true);
  m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // The status words line up in a fixed-width font, as on a terminal.
  m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* copy = new QPushButton(QStringLiteral("Copy"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  // An auto-default button becomes the default while focused, so without this Enter on Copy would
  // copy instead of closing.
  copy->setAutoDefault(false);
  close->setDefault(true);
  connect(copy, &QPushButton::clicked, this, &DiagnoseDialog::OnCopy);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(copy);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text, 1);
  layout->addLayout(buttons);
  const QFontMetrics metrics(m_text->font());
  // Room for about 100 characters by 22 lines, less margins and buttons.
  resize(metrics.horizontalAdvance(QLatin1Char('x')) * 100, metrics.height() * 22);
}

QString DiagnoseDialog::Report() const {
  return m_text->toPlainText();
}

void DiagnoseDialog::OnCopy() {
  QApplication::clipboard()->setText(Report());
}

}  // namespace ui_common
