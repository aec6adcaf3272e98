/*
 * Lists a history's lines in a fixed-width font, with an optional notice above, and copies lines
 * to the clipboard. The view is kept as a member because the list shows altered text: copying
 * takes only row numbers from the list and builds the text from the view. The Copy button and
 * Ctrl+C in the list both end in OnCopy.
 */
#include "ui_common/history_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui_common {

HistoryDialog::HistoryDialog(QWidget* parent, HistoryView view)
    : QDialog(parent), m_view(std::move(view)) {
  setWindowTitle(QString::fromStdString(m_view.title));
  m_list = new QListWidget(this);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The tab-separated columns line up in a fixed-width font, as on a terminal.
  m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_list->setAccessibleName(QString::fromLatin1(kHistoryListName));
  m_list->setAccessibleDescription(QString::fromLatin1(kHistoryListDescription));
  for (const std::string& line : m_view.lines) {
    QString shown = QString::fromStdString(line);
    // Only the shown text loses its tabs; m_view keeps them for copying.
    shown.replace(QLatin1Char('\t'), QStringLiteral("   "));
    m_list->addItem(shown);
  }
  // NoUpdate gives the keyboard a starting row without selecting it, so an untouched list still
  // counts as having no selection.
  if (m_list->count() > 0) m_list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  auto* notice = new QLabel(QString::fromStdString(m_view.notice), this);
  notice->setWordWrap(true);
  notice->setTextFormat(Qt::PlainText);
  notice->setVisible(!m_view.notice.empty());
  m_list->setVisible(m_view.lines.size() > 0);
  auto* copy = new QPushButton(QStringLiteral("&") + QString::fromLatin1(kHistoryCopyText), this);
  auto* close = new QPushButton(QString::fromLatin1(kHistoryCloseText), this);
  // Without the ampersand, which only marks the shortcut letter.
  copy->setAccessibleName(QString::fromLatin1(kHistoryCopyText));
  copy->setAutoDefault(false);
  copy->setEnabled(!m_view.lines.empty());
  close->setDefault(true);
  connect(copy, &QPushButton::clicked, this, &HistoryDialog::OnCopy);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Ctrl+C in the list copies as the button does (the list's own copy takes one shown row).
  m_list->installEventFilter(this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(copy);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(notice);
  layout->addWidget(m_list, 1);
  layout->addLayout(buttons);
  (m_view.lines.empty() ? static_cast<QWidget*>(close) : m_list)->setFocus();
  const QFontMetrics metrics(m_list->font());
  resize(metrics.horizontalAdvance(QLatin1Char('x')) * 120, metrics.height() * 20);
}

bool HistoryDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list &&
      (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    // Accepting ShortcutOverride makes Qt deliver the keys as a KeyPress rather than trigger a
    // shortcut. Copying on the KeyPress alone keeps it to once per press.
    if (event->type() == QEvent::KeyPress) OnCopy();
    event->accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

QString HistoryDialog::CopyText() const {
  std::vector<int> selected;
  // Items were added in the order of m_view.lines, so a row is also the line's index. Sorting or
  // filtering the list would break this.
  for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes()) {
    selected.push_back(index.row());
  }
  return QString::fromStdString(HistoryClipboardText(m_view, selected));
}

void HistoryDialog::OnCopy() {
  QApplication::clipboard()->setText(CopyText());
}

}  // namespace ui_common
