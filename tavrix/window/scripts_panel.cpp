// The Customized Scripts group: the script slots' controls and the platform's file dialogs.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dlg_support.h"
#include "tavrix_dlg.h"

namespace tavrix_window {
namespace {

QString Latin(const char* text) {
  return QString::fromLatin1(text);
}

}  // namespace

QString SaveSetChoicesMenuText() {
  return Latin(kSaveSetChoicesMenuText);
}

QString QtNameFilter(const QString& windowsFilter) {
  const QStringList parts = windowsFilter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
    // Qt takes the last parentheses as the patterns, and the dialog shows the entry without
    // them (HideNameFilterDetails), so the user reads the entry's name exactly.
    entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

QGroupBox* CTavrixDlg::BuildScriptsGroup() {
  // The second row exists but is never shown.
  m_scriptsRadio = AddRadio(kIdScriptsRadio, "Scripts");
  m_scriptPath = AddControl(kIdScriptPath, new QLineEdit);
  m_openConfig = AddButton(kIdOpenConfig, "OpenConfig");
  m_loadConfig = AddButton(kIdLoadConfig, "LoadConfig");
  m_secondScriptsRadio = AddRadio(kIdSecondScriptsRadio, "Second Scripts");
  m_secondScriptPath = AddControl(kIdSecondScriptPath, new QLineEdit);
  m_openConfigSecond = AddButton(kIdOpenConfigSecond, "OpenConfig");
  m_loadConfigSecond = AddButton(kIdLoadConfigSecond, "LoadConfig");
  m_scriptsRadio->setToolTip(QStringLiteral(
      "Script slot 1 of the reader: LoadConfig loads the chosen *.cfg file into it."));
  m_secondScriptsRadio->setToolTip(QStringLiteral(
      "Script slot 2 of the reader: LoadConfig loads the chosen *.cfg file into it."));
  // A path box is captioned by its slot's radio, which cannot be a label's buddy.
  m_scriptPath->setAccessibleName(m_scriptsRadio->text());
  m_secondScriptPath->setAccessibleName(m_secondScriptsRadio->text());
  // Both slots' buttons say the same; a screen reader tells them apart by their slot.
  m_openConfig->setAccessibleName(QStringLiteral("Slot 1 OpenConfig"));
  m_loadConfig->setAccessibleName(QStringLiteral("Slot 1 LoadConfig"));
  m_openConfigSecond->setAccessibleName(QStringLiteral("Slot 2 OpenConfig"));
  m_loadConfigSecond->setAccessibleName(QStringLiteral("Slot 2 LoadConfig"));
  auto* scriptsGroup = MakeGroup("Customized Scripts");
  auto* scriptsGrid = new QGridLayout(scriptsGroup);
  UseUnits(scriptsGrid, kGroupMargins);
  scriptsGrid->addWidget(m_scriptsRadio, 0, 0);
  scriptsGrid->addWidget(m_scriptPath, 0, 1);
  scriptsGrid->addWidget(m_openConfig, 0, 2);
  scriptsGrid->addWidget(m_loadConfig, 0, 3);
  scriptsGrid->addWidget(m_secondScriptsRadio, 1, 0);
  scriptsGrid->addWidget(m_secondScriptPath, 1, 1);
  scriptsGrid->addWidget(m_openConfigSecond, 1, 2);
  scriptsGrid->addWidget(m_loadConfigSecond, 1, 3);
  scriptsGrid->setColumnStretch(1, 1);
  // The group's keyboard: arrows within it, one Tab stop.
  MakeClickGroup({m_scriptsRadio, m_secondScriptsRadio});
  return scriptsGroup;
}

std::optional<QString> CTavrixDlg::ChooseWithFileDialog(QWidget* owner) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QtNameFilter(Latin(kScriptFileFilter)));
  dialog.setDefaultSuffix(Latin(kScriptFileExtension));
  // Opening a file changes nothing in it; the dialog need not offer to change files either.
  dialog.setOption(QFileDialog::ReadOnly, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
}

std::optional<QString> CTavrixDlg::ChooseSaveFileWithDialog(QWidget* owner) {
  QFileDialog dialog(owner, SaveSetChoicesMenuText().chopped(3));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QtNameFilter(Latin(kSaveScriptFileFilter)));
  // A name typed without an extension gets ".cfg", as a save dialog with only that filter does
  // on every desktop; the dialog asks before it replaces an existing file.
  dialog.setDefaultSuffix(Latin(kScriptFileExtension));
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
}

}  // namespace tavrix_window
