#include "brennor_dlg.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "brennor/update_devices.h"
#include "brennor_profile/profile.h"
#include "diagnostics/pcsc_facts.h"
#include "download_reporter.h"
#include "tb_version.h"
#include "ui_common/accessibility.h"
#include "ui_common/box_state.h"
#include "ui_common/dialog_keys.h"
#include "ui_common/dialog_layout.h"
#include "ui_common/read_only_box.h"
#include "ui_common/status_line.h"

// Resources of a static library are registered by name, outside any namespace.
static void InitBrennorResources() {
  Q_INIT_RESOURCE(brennor_window);
}

namespace brennor_window {

namespace {

QIcon ProgramIcon() {
  InitBrennorResources();
  QIcon icon(QStringLiteral(":/brennor/brennor.png"));
  // The drawing is kept as SVG; it needs Qt's SVG image plugin, which may be missing.
  if (QImageReader::supportedImageFormats().contains("svg")) {
    icon.addFile(QStringLiteral(":/brennor/brennor.svg"));
  }
  return icon;
}

QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

// A path as the file system takes it and as the window shows it.
ChosenFile ChosenOf(const QString& path) {
  ChosenFile file;
  file.path = QFile::encodeName(path).toStdString();
  file.shown = QFile::decodeName(QByteArray::fromStdString(file.path)).toStdString();
  return file;
}

}  // namespace

QString AboutMenuText() {
  return QStringLiteral("&About Brennor...");
}

namespace {

// An open-file dialog with the entries of a Windows filter ("name|patterns|...|") and its
// default extension. The dialog shows each entry's text before its last parentheses. "*.*"
// would list only names with a dot here, so the all-files entry matches "*" under its usual
// caption.
void ConfigureOpenDialog(QFileDialog& dialog, const char* filter, const char* extension) {
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setDefaultSuffix(QString::fromLatin1(extension));
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setOption(QFileDialog::ReadOnly);
  const QStringList parts = QString::fromLatin1(filter).split(QLatin1Char('|'));
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns =
        parts[i + 1] == QStringLiteral("*.*") ? QStringLiteral("*") : parts[i + 1];
    entries.push_back(parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  dialog.setNameFilters(entries);
}

std::optional<QString> SelectedFile(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

}  // namespace

void ConfigureFileDialog(QFileDialog& dialog) {
  ConfigureOpenDialog(dialog, kFirmwareFileFilter, kFirmwareFileExtension);
  // A name that does not exist is returned too; opening it reports the failure.
  dialog.setFileMode(QFileDialog::AnyFile);
}

void ConfigureSignatureDialog(QFileDialog& dialog) {
  ConfigureOpenDialog(dialog, kSignatureFileFilter, kSignatureFileExtension);
  dialog.setFileMode(QFileDialog::ExistingFile);
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : AboutBox(parent, QStringLiteral("About Brennor"), ProgramIcon(), QStringLiteral("Brennor"),
               QStringLiteral("Version " TB_VERSION " - firmware updater for card readers"),
               QStringLiteral("OK")) {}

CBrennorDlg::CBrennorDlg(reader_link::HidBackend& backend, pcsc_link::PcscClient& pcsc,
                         reader_link::Sleeper& sleeper, QWidget* parent)
    : ToolDialog(brennor::kProfile, AboutMenuText(), parent),
      m_backend(backend),
      m_pcsc(pcsc),
      m_fileChooser(&CBrennorDlg::ChooseWithFileDialog),
      m_signatureChooser(&CBrennorDlg::ChooseSignatureWithFileDialog),
      m_reporter(std::make_unique<DownloadReporter>()),
      m_model(std::make_unique<UpdaterWindow>(backend, pcsc, sleeper,
                                              static_cast<UpdaterHost&>(*this), *m_reporter)) {
  BuildControls();
  // Queued explicitly: the worker emits, the window thread hands the report to the model.
  const auto forward = [this](auto report) {
    return [this, report](auto value) {
      (m_model.get()->*report)(value);
      ShowModel();
    };
  };
  connect(
      m_reporter.get(), &DownloadReporter::Status, this,
      [this](const QString& message) {
        m_model->OnWorkerStatus(message.toStdString());
        ShowModel();
      },
      Qt::QueuedConnection);
  connect(m_reporter.get(), &DownloadReporter::ProgressRange, this,
          forward(&UpdaterWindow::OnWorkerProgressRange), Qt::QueuedConnection);
  connect(m_reporter.get(), &DownloadReporter::ProgressPosition, this,
          forward(&UpdaterWindow::OnWorkerProgressPosition), Qt::QueuedConnection);
  connect(m_reporter.get(), &DownloadReporter::Finished, this,
          forward(&UpdaterWindow::OnWorkerFinished), Qt::QueuedConnection);
  OnInitDialog();
}

// The model joins a worker still running (asking it to stop first) before the reporter goes.
CBrennorDlg::~CBrennorDlg() {
  m_model.reset();
}

void CBrennorDlg::BuildControls() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  const ui_common::DialogUnits du(font());

  auto* device = new QGroupBox(QStringLiteral("Device Information"), this);
  m_readerList = new QComboBox(device);
  ui_common::MakeTypedTextBox(m_readerList);
  m_readerList->setMinimumWidth(du.X(150));
  m_refresh = new QPushButton(QStringLiteral("Refresh"), device);
  auto* deviceRow = new QHBoxLayout(device);
  ui_common::SetLayoutUnits(deviceRow, du, {10, 8, 7, 8}, 10, 0);
  deviceRow->addWidget(m_readerList, 1);
  deviceRow->addWidget(m_refresh);

  auto* update = new QGroupBox(QStringLiteral("Updata"), this);
  m_path = new QLineEdit(update);
  // The box shows the path the next DownLoad uses; typing into it would change nothing.
  ui_common::MakeReadOnlyBox(m_path);
  m_path->setToolTip(
      QStringLiteral("The firmware image the next DownLoad writes; choose it with OpenFile."));
  m_openFile = new QPushButton(QStringLiteral("OpenFile"), update);
  m_progress = new QProgressBar(update);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(true);
  m_status = new ui_common::StatusLine(QStringLiteral("Static"), update);
  m_downLoad = new QPushButton(QStringLiteral("DownLoad"), update);
  auto* updateGrid = new QGridLayout(update);
  ui_common::SetLayoutUnits(updateGrid, du, {10, 8, 7, 7}, 10, 10);
  updateGrid->addWidget(m_path, 0, 0);
  updateGrid->addWidget(m_openFile, 0, 1);
  updateGrid->addWidget(m_progress, 1, 0, 1, 2);
  updateGrid->addWidget(m_status, 2, 0);
  updateGrid->addWidget(m_downLoad, 2, 1);
  updateGrid->setColumnStretch(0, 1);

  for (QPushButton* button : {m_refresh, m_openFile, m_downLoad}) {
    button->setFixedSize(du.X(68), std::max(du.Y(14), button->sizeHint().height()));
  }
  m_progress->setFixedHeight(du.Y(14));
  // Enter presses the focused button; anywhere else it presses DownLoad, the default button.
  m_refresh->setAutoDefault(false);
  m_openFile->setAutoDefault(false);
  m_downLoad->setAutoDefault(true);
  m_downLoad->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  ui_common::SetLayoutUnits(layout, du, {11, 9, 11, 9}, 0, 8);
  layout->addWidget(device);
  layout->addWidget(update);
  layout->addStretch(1);
  // The template's size unless the controls need more, as the window will show it: centred
  // at any other size it would open off the middle.
  resize(QSize(du.X(421), du.Y(156)).expandedTo(minimumSizeHint()));
  ui_common::CentreInFreeArea(this);

  // Named for what each is: the group captions ("Device Information", "Updata") say neither.
  m_readerList->setAccessibleName(QStringLiteral("Reader"));
  m_path->setAccessibleName(QStringLiteral("Firmware file"));
  m_progress->setAccessibleName(QStringLiteral("Download progress"));
  ui_common::NameDropDownTextBoxes(this);

  for (const auto& [id, widget] :
       std::initializer_list<std::pair<int, QWidget*>>{{kIdReaderList, m_readerList},
                                                       {kIdRefresh, m_refresh},
                                                       {kIdDownLoad, m_downLoad},
                                                       {kIdOpenFile, m_openFile},
                                                       {kIdStatus, m_status},
                                                       {kIdPath, m_path},
                                                       {kIdProgress, m_progress}}) {
    AddControl(id, widget);
    // Every button runs the model's handler for its id.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      connect(button, &QPushButton::clicked, this, [this, id = id] { Run(id); });
    }
  }
  SetStatusLine(m_status);
  // The image's SHA-256 is in the path box's tip: keyboard users see it when they Tab there.
  ui_common::ShowTipOnKeyboardFocus(m_path);

  const auto listChanged = [this] {
    if (m_showing) return;
    m_model->BoxChanged(kIdReaderList, m_readerList->currentIndex(),
                        m_readerList->currentText().toStdString());
    ShowModel();
  };
  connect(m_readerList, &QComboBox::currentIndexChanged, this, listChanged);
  connect(m_readerList, &QComboBox::editTextChanged, this, listChanged);
  ui_common::PressFocusedButtonOnEnter(this);
}

void CBrennorDlg::OnInitDialog() {
  // The About entry: the system menu on Windows, the window's context menu everywhere.
  InstallAboutEntry();
  // Before Diagnose: the signature belongs with the image, the diagnosis with the readers.
  auto* signature = new QAction(QString::fromLatin1(kSignatureMenuText), this);
  connect(signature, &QAction::triggered, this, &CBrennorDlg::OnChooseSignature);
  addAction(signature);
  InstallDiagnoseAndPlugFollowing();
  setWindowIcon(ProgramIcon());
  m_model->Start();
  ShowModel();
}

std::optional<QString> CBrennorDlg::ChooseWithFileDialog(QWidget* owner) {
  QFileDialog dialog(owner);
  ConfigureFileDialog(dialog);
  return SelectedFile(dialog);
}

std::optional<QString> CBrennorDlg::ChooseSignatureWithFileDialog(QWidget* owner) {
  QFileDialog dialog(owner, QStringLiteral("Signature"));
  ConfigureSignatureDialog(dialog);
  return SelectedFile(dialog);
}

void CBrennorDlg::UseSignatureFile(const QString& path) {
  m_model->SetSignature(ChosenOf(path));
  ShowModel();
}

void CBrennorDlg::OnChooseSignature() {
  m_model->ChooseSignature();
  ShowModel();
}

std::unique_ptr<QDialog> CBrennorDlg::MakeAboutBox() {
  return std::make_unique<CAboutDlg>(this);
}

void CBrennorDlg::OnDevicesChanged() {
  m_model->DevicesChanged();
  ShowModel();
}

void CBrennorDlg::Run(int id) {
  m_model->Click(id);
  ShowModel();
}

void CBrennorDlg::ShowModel() {
  // A control's own signals during the update would feed the half-shown state back.
  const bool outer = !m_showing;
  m_showing = true;
  for (const int id : m_model->TakeChanged()) ShowControl(id);
  if (outer) m_showing = false;
}

void CBrennorDlg::ShowControl(int id) {
  const ui_common::ControlState& state = m_model->State(id);
  const QString text = ToQString(state.text);
  if (id == kIdWindow) {
    setWindowTitle(text);
    return;
  }
  if (id == kIdStatus) {
    ShowStatus(state.text);
    return;
  }
  QWidget* control = Control(id);
  if (control == nullptr) return;
  control->setEnabled(state.enabled);
  if (state.tip) {
    control->setToolTip(ToQString(*state.tip));
    control->setAccessibleDescription(ToQString(*state.tip));
  }
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    if (edit->text() != text) edit->setText(text);
  } else if (auto* box = qobject_cast<QComboBox*>(control)) {
    ui_common::ShowBoxState(box, state);
  } else if (auto* bar = qobject_cast<QProgressBar*>(control)) {
    if (bar->maximum() != state.maximum) bar->setRange(0, state.maximum);
    if (bar->value() != state.position) bar->setValue(state.position);
  }
}

std::optional<diagnostics::PcscFacts> CBrennorDlg::DiagnosisPcsc() {
  return diagnostics::PcscFactsOf(m_pcsc);
}

std::optional<ChosenFile> CBrennorDlg::ChooseFirmwareFile() {
  const std::optional<QString> chosen = m_fileChooser ? m_fileChooser(this) : std::nullopt;
  if (!chosen) return std::nullopt;
  return ChosenOf(*chosen);
}

std::optional<ChosenFile> CBrennorDlg::ChooseSignatureFile() {
  const std::optional<QString> chosen =
      m_signatureChooser ? m_signatureChooser(this) : std::nullopt;
  if (!chosen) return std::nullopt;
  return ChosenOf(*chosen);
}

void CBrennorDlg::FocusControl(int id) {
  // The control takes the focus as the model has it now (enabled again, say).
  ShowModel();
  if (QWidget* control = Control(id)) control->setFocus(Qt::OtherFocusReason);
}

void CBrennorDlg::ClearSelection(int id) {
  // Disabled buttons pass the focus on first, and a box the focus enters selects its text.
  ShowModel();
  if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) edit->deselect();
}

void CBrennorDlg::Note(const std::string& line) {
  qWarning("brennor: %s", line.c_str());
}

void CBrennorDlg::done(int result) {
  if (!m_model->RequestClose(result)) {
    ShowModel();
    return;
  }
  // An About box still open would keep its own loop, and the program, running.
  for (QDialog* box : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
    if (box->isVisible()) box->reject();
  }
  QDialog::done(result);
}

}  // namespace brennor_window
