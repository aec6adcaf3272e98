#include "brennor_dlg.h"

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
#include <system_error>

#include "brennor/firmware_image.h"
#include "brennor/update_devices.h"
#include "download_reporter.h"
#include "reader_link/product_string.h"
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

}  // namespace

QString AboutMenuText() {
  return QStringLiteral("&About Brennor...");
}

void ConfigureFileDialog(QFileDialog& dialog) {
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A name that does not exist is returned too; opening it reports the failure.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("cvok"));
  // The dialog shows each entry's text before its last parentheses. "*.*" would list only
  // names with a dot here, so the all-files entry matches "*" under its usual caption.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setOption(QFileDialog::ReadOnly);
  dialog.setNameFilters(
      {QStringLiteral("VOK Binary(*.cvok) (*.cvok)"), QStringLiteral("(*.*) (*)")});
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : AboutBox(parent, QStringLiteral("About Brennor"), ProgramIcon(), QStringLiteral("Brennor"),
               QStringLiteral("Version 1.8 - firmware updater for card readers"),
               QStringLiteral("OK")) {}

CBrennorDlg::CBrennorDlg(reader_link::HidBackend& backend, brennor::PcscClient& pcsc,
                         reader_link::Sleeper& sleeper, QWidget* parent)
    : ToolDialog(AboutMenuText(), parent),
      m_backend(backend),
      m_pcsc(pcsc),
      m_sleeper(sleeper),
      m_fileChooser(&CBrennorDlg::ChooseWithFileDialog),
      m_reporter(std::make_unique<DownloadReporter>()) {
  BuildControls();
  // Queued explicitly: the worker emits, the window thread updates its widgets.
  connect(m_reporter.get(), &DownloadReporter::Status, this, &CBrennorDlg::OnWorkerStatus,
          Qt::QueuedConnection);
  connect(m_reporter.get(), &DownloadReporter::ProgressRange, this,
          &CBrennorDlg::OnWorkerProgressRange, Qt::QueuedConnection);
  connect(m_reporter.get(), &DownloadReporter::ProgressPosition, this,
          &CBrennorDlg::OnWorkerProgressPosition, Qt::QueuedConnection);
  connect(m_reporter.get(), &DownloadReporter::Finished, this, &CBrennorDlg::OnWorkerFinished,
          Qt::QueuedConnection);
  OnInitDialog();
}

CBrennorDlg::~CBrennorDlg() {
  if (m_worker.joinable()) {
    m_reporter->RequestStop();
    m_worker.join();
  }
}

void CBrennorDlg::BuildControls() {
  setWindowTitle(QStringLiteral("Brennor V1.8"));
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
  resize(du.X(421), du.Y(156));

  for (const auto& [id, widget] :
       std::initializer_list<std::pair<int, QWidget*>>{{kIdReaderList, m_readerList},
                                                       {kIdRefresh, m_refresh},
                                                       {kIdDownLoad, m_downLoad},
                                                       {kIdOpenFile, m_openFile},
                                                       {kIdStatus, m_status},
                                                       {kIdPath, m_path},
                                                       {kIdProgress, m_progress}}) {
    AddControl(id, widget);
  }
  SetStatusLine(m_status);

  connect(m_refresh, &QPushButton::clicked, this, &CBrennorDlg::OnRefresh);
  connect(m_openFile, &QPushButton::clicked, this, &CBrennorDlg::OnOpenFile);
  connect(m_downLoad, &QPushButton::clicked, this, &CBrennorDlg::OnDownLoad);
  ui_common::PressFocusedButtonOnEnter(this);
}

void CBrennorDlg::OnInitDialog() {
  // The About entry: the system menu on Windows, the window's context menu everywhere.
  InstallAboutEntry();
  InstallDiagnoseAndPlugFollowing();
  setWindowIcon(ProgramIcon());
  m_readerList->clear();
  m_readerList->setEnabled(true);
  m_refresh->setEnabled(true);
  OnRefresh();
}

void CBrennorDlg::SetPathString(std::string path) {
  m_pathString = std::move(path);
  m_path->setText(QFile::decodeName(QByteArray::fromStdString(m_pathString)));
}

std::optional<QString> CBrennorDlg::ChooseWithFileDialog(QWidget* owner) {
  QFileDialog dialog(owner);
  ConfigureFileDialog(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

std::unique_ptr<QDialog> CBrennorDlg::MakeAboutBox() {
  return std::make_unique<CAboutDlg>(this);
}

void CBrennorDlg::OnRefresh() {
  m_readerList->clear();
  reader_link::DiscoveryNotes notes;
  const std::string message =
      brennor::RefreshUpdateDevices(m_backend, m_pcsc, m_deviceTable, &notes);
  // The status line keeps its one message; why a present reader is missing goes to the
  // terminal the program was started from.
  for (const std::string& node : notes.permissionDenied) {
    qWarning("brennor: %s", reader_link::PermissionDeniedHint(node).c_str());
  }
  FillReaderList(m_deviceTable.count > 0 ? 0 : -1);
  ShowStatus(message);
}

void CBrennorDlg::FillReaderList(int row) {
  m_readerList->clear();
  for (int i = 0; i < m_deviceTable.count; ++i) {
    // Identical readers show where each is plugged in; the action still uses the row.
    m_readerList->addItem(ToQString(ui_common::RowDisplayText(m_deviceTable, i)));
  }
  if (row >= 0) m_readerList->setCurrentIndex(row);
}

void CBrennorDlg::OnDevicesChanged() {
  reader_link::DeviceTable fresh;
  const std::string message = brennor::RefreshUpdateDevices(m_backend, m_pcsc, fresh);
  // An unchanged list keeps the box, its selection and the status line as they are.
  if (ui_common::SameList(m_deviceTable, fresh)) return;
  const int row = ui_common::KeptSelection(m_deviceTable,
                                           ui_common::ChoiceOf(*m_readerList).selectedIndex, fresh);
  m_deviceTable = fresh;
  FillReaderList(row);
  if (!m_keepStatusOnChange) ShowStatus(message);
}

diagnostics::GatherOptions CBrennorDlg::DiagnosisOptions() const {
  diagnostics::GatherOptions options;
  options.programFilter = brennor::BrennorAcceptsIds;
  options.updaterFilter = brennor::BrennorAcceptsIds;
  options.acceptedIds = "vendor 19f5, or vendor 10c4 and product 0007 or 1009";
  return options;
}

std::optional<diagnostics::PcscFacts> CBrennorDlg::DiagnosisPcsc() {
  return brennor::PcscFactsOf(m_pcsc);
}

void CBrennorDlg::OnOpenFile() {
  const std::optional<QString> chosen = m_fileChooser ? m_fileChooser(this) : std::nullopt;
  if (!chosen || chosen->isEmpty()) {
    ShowStatus(std::string(brennor::kMsgOpenFileFailure));
    return;
  }
  SetPathString(QFile::encodeName(*chosen).toStdString());
  ShowStatus(brennor::ChooseFile(m_pathString));
  // The digest, to compare with the one the image's publisher gives; none for a file that no
  // download would take.
  const std::optional<std::string> digest = brennor::FileSha256(m_pathString);
  m_path->setToolTip(digest ? ToQString("SHA-256 " + *digest) : QString());
}

void CBrennorDlg::OnDownLoad() {
  if (IsDownloading()) return;
  brennor::FirmwareImage& image = brennor::ProgramImage();
  if (const auto loaded = brennor::LoadImage(m_pathString, image); !loaded.ok) {
    ShowStatus(loaded.message);
    return;
  }
  const brennor::EnterIspResult entered =
      brennor::EnterIsp(m_backend, m_pcsc, m_deviceTable,
                        ui_common::ChoiceOf(*m_readerList, m_deviceTable), image.chipTag());
  if (!entered.message.empty()) ShowStatus(entered.message);
  if (entered.ok) StartDownloadWorker(entered.search);
}

void CBrennorDlg::SetDownloadControlsEnabled(bool enabled) {
  m_downLoad->setEnabled(enabled);
  m_openFile->setEnabled(enabled);
  m_readerList->setEnabled(enabled);
  m_refresh->setEnabled(enabled);
}

void CBrennorDlg::StartDownloadWorker(const brennor::IspSearchNotes& search) {
  // Disabled here, before the thread exists, so no click can slip in between.
  SetDownloadControlsEnabled(false);
  // The reader leaves and comes back as "HID ISP": the list stays as it is until the end.
  SetPlugBusy(true);
  // The focus may have moved on to the path box, which selects its text on the way in; a
  // selection held for the whole download looks like something to act on.
  m_path->deselect();
  // The previous download's bar would look frozen through the boot-mode search and the wait
  // before the erase; this download starts from 0 %.
  m_progress->setValue(m_progress->minimum());
  m_reporter->Reset();
  reader_link::HidBackend& backend = m_backend;
  reader_link::Sleeper& sleeper = m_sleeper;
  DownloadReporter* reporter = m_reporter.get();
  // The image does not change while the worker runs: DownLoad and OpenFile stay disabled.
  const std::span<const std::uint8_t> bytes = brennor::ProgramImage().bytes();
  try {
    m_worker = std::thread([&backend, &sleeper, reporter, bytes, search] {
      const auto result = brennor::RunDownloadWorker(backend, bytes, sleeper, *reporter, search);
      reporter->NotifyFinished(result.ok);
    });
  } catch (const std::system_error&) {
    // No thread: nothing is reported and the window stays idle.
    SetDownloadControlsEnabled(true);
    SetPlugBusy(false);
  }
}

void CBrennorDlg::OnWorkerStatus(const QString& message) {
  m_status->setText(message);
}

void CBrennorDlg::OnWorkerProgressRange(int maximum) {
  m_progress->setRange(0, maximum);
}

void CBrennorDlg::OnWorkerProgressPosition(int position) {
  m_progress->setValue(position);
}

void CBrennorDlg::OnWorkerFinished(bool succeeded) {
  // The worker emitted this as its last act; the join returns at once.
  if (m_worker.joinable()) m_worker.join();
  SetDownloadControlsEnabled(true);
  m_keepStatusOnChange = true;
  SetPlugBusy(false);
  m_keepStatusOnChange = false;
  // Disabling the buttons moved the focus into the path box, where Enter presses DownLoad,
  // the default button, and would start the next download of the same reader. Refresh, the
  // next step for the next reader, takes it.
  m_refresh->setFocus(Qt::OtherFocusReason);
  if (!m_closePending) return;
  const int result = *m_closePending;
  m_closePending.reset();
  ShowClosePending(false);
  if (succeeded) done(result);
}

void CBrennorDlg::ShowClosePending(bool pending) {
  setWindowTitle(pending ? QStringLiteral("Brennor V1.8 - closes when the download ends")
                         : QStringLiteral("Brennor V1.8"));
}

void CBrennorDlg::done(int result) {
  if (IsDownloading()) {
    if (!m_closePending) {
      m_closePending = result;
      ShowClosePending(true);
    }
    return;
  }
  // An About box still open would keep its own loop, and the program, running.
  for (QDialog* box : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
    if (box->isVisible()) box->reject();
  }
  QDialog::done(result);
}

}  // namespace brennor_window
