// The Customized Scripts group: the script slots, choosing a script file and loading it, and
// saving the Set choices as one.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dlg_support.h"
#include "script_files/script_load.h"
#include "script_files/set_script_file.h"
#include "tavrix_dlg.h"

namespace tavrix {
namespace {

constexpr char kScriptFileFilter[] = "VOK Config(*.cfg)|*.cfg|(*.*)|*.*|";
constexpr char kMsgOpenFileOk[] = "Open file successful!";
constexpr char kMsgOpenFileFailure[] = "Open file failure!";
// A saved file is a script file and nothing else: no all-files entry.
constexpr char kSaveScriptFileFilter[] = "VOK Config(*.cfg)|*.cfg|";

}  // namespace

QString SaveSetChoicesMenuText() {
  return QStringLiteral("Save Set choices as script file...");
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
  for (QWidget* w :
       {static_cast<QWidget*>(m_secondScriptsRadio), static_cast<QWidget*>(m_secondScriptPath),
        static_cast<QWidget*>(m_openConfigSecond), static_cast<QWidget*>(m_loadConfigSecond)}) {
    w->setVisible(false);
  }

  // The group first, so a handler sees the group already updated.
  MakeClickGroup({m_scriptsRadio, m_secondScriptsRadio});
  connect(m_scriptsRadio, &QAbstractButton::clicked, this, &CTavrixDlg::OnScriptsRadio);
  connect(m_secondScriptsRadio, &QAbstractButton::clicked, this, &CTavrixDlg::OnSecondScriptsRadio);
  connect(m_openConfig, &QAbstractButton::clicked, this, &CTavrixDlg::OnOpenConfig);
  connect(m_openConfigSecond, &QAbstractButton::clicked, this, &CTavrixDlg::OnOpenConfigSecond);
  connect(m_loadConfig, &QAbstractButton::clicked, this, &CTavrixDlg::OnLoadConfig);
  connect(m_loadConfigSecond, &QAbstractButton::clicked, this, &CTavrixDlg::OnLoadConfigSecond);
  return scriptsGroup;
}

void CTavrixDlg::OnScriptsRadio() {
  SetEnabled({m_openConfig, m_loadConfig}, true);
  SetEnabled({m_openConfigSecond, m_loadConfigSecond}, false);
}

void CTavrixDlg::OnSecondScriptsRadio() {
  SetEnabled({m_openConfig, m_loadConfig}, false);
  SetEnabled({m_openConfigSecond, m_loadConfigSecond}, true);
}

std::optional<QString> CTavrixDlg::ChooseWithFileDialog(QWidget* owner) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QtNameFilter(QString::fromLatin1(kScriptFileFilter)));
  dialog.setDefaultSuffix(QStringLiteral("cfg"));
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
  dialog.setNameFilter(QtNameFilter(QString::fromLatin1(kSaveScriptFileFilter)));
  // A name typed without an extension gets ".cfg", as a save dialog with only that filter does
  // on every desktop; the dialog asks before it replaces an existing file.
  dialog.setDefaultSuffix(QStringLiteral("cfg"));
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
}

void CTavrixDlg::OnSaveSetChoices() {
  const std::optional<QString> path = m_saveFileChooser ? m_saveFileChooser(this) : std::nullopt;
  if (!path) return;
  const QByteArray name = QFile::encodeName(*path);
  const std::string file(name.constData(), static_cast<std::size_t>(name.size()));
  const std::string message = SaveSetChoices(ReadSetInputs(), file).message;
  ShowStatus(message);
  // Saved: slot 1's LoadConfig applies the file at once.
  if (message == SavedSetChoicesMessage(file)) m_scriptPath->setText(*path);
}

void CTavrixDlg::ChooseScriptFile(int slot) {
  QLineEdit* field = slot == 0 ? m_scriptPath : m_secondScriptPath;
  const std::optional<QString> path = m_fileChooser ? m_fileChooser(this) : std::nullopt;
  if (!path) {
    ShowStatus(kMsgOpenFileFailure);
    return;
  }
  field->setText(*path);
  ShowStatus(kMsgOpenFileOk);
}

void CTavrixDlg::LoadScript(int slot) {
  BusyCursor busy;
  const QLineEdit* field = slot == 0 ? m_scriptPath : m_secondScriptPath;
  const QByteArray path = QFile::encodeName(field->text());
  ShowStatus(LoadScriptSlot(
                 slot, std::string_view(path.constData(), static_cast<std::size_t>(path.size())),
                 ToText(m_interval->text()), Access(), m_scriptText)
                 .message);
}

}  // namespace tavrix
