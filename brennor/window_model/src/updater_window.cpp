#include "brennor_window_model/updater_window.h"

#include <algorithm>
#include <span>
#include <system_error>
#include <utility>

#include "brennor/firmware_image.h"
#include "brennor/update_devices.h"
#include "reader_link/sha256.h"
#include "ui_common/reader_rows.h"

namespace brennor_window {

int ProgressSteps::Range(std::uint32_t maximum) {
  // An image shorter than one block has no blocks to count; a range of 0..0 would turn the
  // bar into a busy indicator, so it runs 0..1 instead and fills at the first write.
  m_maximum = std::max<std::uint32_t>(maximum, 1);
  m_step = std::max<std::uint32_t>(m_maximum / kShownSteps, 1);
  m_lastSent = -1;
  // The largest image has 131,072 blocks, well inside a bar's int range.
  return static_cast<int>(m_maximum);
}

std::optional<int> ProgressSteps::Position(std::uint32_t position) {
  // The last block may be partial and the finish step counts one more: show a full bar.
  const std::uint32_t shown = std::min(position, m_maximum);
  const bool atEnd = shown == 0 || shown == m_maximum;
  const bool moved = m_lastSent < 0 || shown < m_lastSent || shown >= m_lastSent + m_step;
  if (shown == m_lastSent || !(atEnd || moved)) return std::nullopt;
  m_lastSent = shown;
  return static_cast<int>(shown);
}

// The worker thread's observer: thins the positions out and posts every report.
class UpdaterWindow::WorkerObserver final : public brennor::DownloadObserver {
 public:
  WorkerObserver(WorkerMailbox& mailbox, const std::atomic<bool>& stop)
      : m_mailbox(mailbox), m_stop(stop) {}
  void OnStatus(std::string_view message) override { m_mailbox.PostStatus(std::string(message)); }
  void OnProgressRange(std::uint32_t maximum) override {
    m_mailbox.PostProgressRange(m_steps.Range(maximum));
  }
  void OnProgressPosition(std::uint32_t position) override {
    if (const std::optional<int> shown = m_steps.Position(position)) {
      m_mailbox.PostProgressPosition(*shown);
    }
  }
  bool StopRequested() override { return m_stop; }

 private:
  WorkerMailbox& m_mailbox;
  const std::atomic<bool>& m_stop;
  ProgressSteps m_steps;
};

UpdaterWindow::UpdaterWindow(reader_link::HidBackend& backend, pcsc_link::PcscClient& pcsc,
                             reader_link::Sleeper& sleeper, UpdaterHost& host,
                             WorkerMailbox& mailbox)
    : m_backend(backend), m_pcsc(pcsc), m_sleeper(sleeper), m_host(host), m_mailbox(mailbox) {
  for (const int id : kControlIds) m_controls.Add(id);
  m_controls.Add(kIdWindow);
  m_controls.SetText(kIdWindow, kTitle);
  m_controls.SetText(kIdStatus, "Static");
  m_policy = brennor_signing::SystemPolicy();
  m_keys = brennor_signing::GatherKeys(
      brennor_signing::LoadKeyFolder(brennor_signing::SystemKeyFolder()), {}, m_policy);
}

void UpdaterWindow::SetTrust(brennor_signing::KeyRing keys, brennor_signing::Policy policy) {
  m_keys = std::move(keys);
  m_policy = std::move(policy);
}

UpdaterWindow::~UpdaterWindow() {
  if (m_worker.joinable()) {
    m_stop = true;
    m_stop.notify_all();
    m_worker.join();
    // A window that goes away mid-download still leaves the download's row.
    EndDownloadRow(m_downloadOutcome);
  }
}

void UpdaterWindow::Start() {
  m_controls.SetItems(kIdReaderList, {}, -1, "");
  m_controls.SetEnabled({kIdReaderList, kIdRefresh}, true);
  OnRefresh();
}

void UpdaterWindow::Click(int id) {
  // What each button does: a new button is one row here (and its row in control_table.inc);
  // every view forwards any button's click.
  using Handler = void (*)(UpdaterWindow&);
  static constexpr std::pair<int, Handler> kHandlers[] = {
      {kIdRefresh, [](UpdaterWindow& w) { w.OnRefresh(); }},
      {kIdOpenFile, [](UpdaterWindow& w) { w.OnOpenFile(); }},
      {kIdDownLoad, [](UpdaterWindow& w) { w.OnDownLoad(); }},
  };
  for (const auto& [button, handler] : kHandlers) {
    if (button == id) return handler(*this);
  }
}

void UpdaterWindow::BoxChanged(int id, int selected, std::string text) {
  m_controls.SetSelection(id, selected, std::move(text));
}

void UpdaterWindow::ShowStatus(std::string_view message) {
  m_controls.SetText(kIdStatus, std::string(message));
  // The same message again is shown again.
  m_controls.Touch(kIdStatus);
}

reader_link::ReaderChoice UpdaterWindow::ReaderChoice() const {
  return ui_common::ChoiceOf(State(kIdReaderList), m_deviceTable);
}

void UpdaterWindow::OnRefresh() {
  ShowStatus(ui_common::RefreshReaderList(m_controls, kIdReaderList, m_deviceTable, Discover(),
                                          [this](const std::string& hint) { m_host.Note(hint); })
                 .message);
}

ui_common::DiscoverReaders UpdaterWindow::Discover() const {
  return [&backend = m_backend, &pcsc = m_pcsc](reader_link::DeviceTable& table,
                                                reader_link::DiscoveryNotes* notes) {
    return brennor::RefreshUpdateDevices(backend, pcsc, table, notes);
  };
}

void UpdaterWindow::DevicesChanged() {
  const auto refreshed =
      ui_common::FollowReaderPlugs(m_controls, kIdReaderList, m_deviceTable, Discover());
  if (refreshed && !m_keepStatusOnChange) ShowStatus(refreshed->message);
}

void UpdaterWindow::OnOpenFile() {
  const std::optional<ChosenFile> chosen = m_host.ChooseFirmwareFile();
  if (!chosen || chosen->path.empty()) {
    ShowStatus(brennor::kMsgOpenFileFailure);
    return;
  }
  m_pathString = chosen->path;
  m_controls.SetText(kIdPath, chosen->shown);
  ShowStatus(brennor::ChooseFile(m_pathString));
  ShowImageTip();
}

void UpdaterWindow::ChooseSignature() {
  if (IsDownloading()) return;
  if (std::optional<ChosenFile> chosen = m_host.ChooseSignatureFile();
      chosen && !chosen->path.empty()) {
    SetSignature(std::move(*chosen));
  }
}

void UpdaterWindow::SetSignature(ChosenFile signature) {
  m_signature = std::move(signature);
  ShowImageTip();
}

void UpdaterWindow::ShowImageTip() {
  if (m_pathString.empty()) return;
  // The digest, to compare with the one the image's publisher gives, and who signed it; none
  // for a file that no download would take.
  const auto bytes = brennor::FileImageBytes(m_pathString);
  if (!bytes) {
    m_controls.SetTip(kIdPath, std::string());
    return;
  }
  const auto signature = brennor_signing::CheckSignature(
      *bytes, brennor_signing::ReadSignature(m_pathString, m_signature.path), m_keys, m_policy);
  std::string tip = "SHA-256 " + reader_link::Sha256Hex(*bytes) + "\n";
  // A file the user named, not the one beside the image: which one was read.
  if (!m_signature.path.empty()) tip += "Signature file " + m_signature.shown + "\n";
  m_controls.SetTip(kIdPath, tip + brennor_signing::SignatureSummary(signature));
}

void UpdaterWindow::OnDownLoad() {
  if (IsDownloading()) return;
  brennor::FirmwareImage& image = brennor::ProgramImage();
  if (const reader_link::Outcome loaded = brennor::LoadImage(m_pathString, image); !loaded.ok) {
    ShowStatus(loaded.message);
    return;
  }
  // The bytes judged are the bytes the worker writes; a refusal leaves the window idle.
  if (const auto signature = brennor_signing::CheckSignature(
          image.bytes(), brennor_signing::ReadSignature(m_pathString, m_signature.path), m_keys,
          m_policy);
      !signature.outcome.ok) {
    ShowStatus(signature.outcome.message);
    return;
  } else if (m_recorder != nullptr) {
    // From the switch into boot mode on the reader changes: every end leaves its row.
    m_downloadRow = m_recorder->Begin(history::Action::kFlash, m_deviceTable, ReaderChoice());
    history::DescribeImage(m_downloadRow->row(), image.bytes(),
                           brennor_signing::RecordedSignatureState(signature));
  }
  const brennor::EnterIspResult entered =
      brennor::EnterIsp(m_backend, m_pcsc, m_deviceTable, ReaderChoice(), image.chipTag());
  if (!entered.message.empty()) ShowStatus(entered.message);
  if (!entered.ok) {
    EndDownloadRow(entered);
    return;
  }
  StartDownloadWorker(entered.search);
}

void UpdaterWindow::EndDownloadRow(const reader_link::Outcome& outcome) {
  if (!m_downloadRow || m_recorder == nullptr) return;
  const std::string status = m_recorder->Finish(*m_downloadRow, outcome, Status());
  m_downloadRow.reset();
  if (status != Status()) ShowStatus(status);
}

ui_common::HistoryView UpdaterWindow::HistoryOfChosenReader() const {
  return ui_common::LoadHistoryView(m_recorder != nullptr ? m_recorder->path() : "", m_deviceTable,
                                    ReaderChoice());
}

void UpdaterWindow::SetDownloadControlsEnabled(bool enabled) {
  m_controls.SetEnabled({kIdDownLoad, kIdOpenFile, kIdReaderList, kIdRefresh}, enabled);
}

void UpdaterWindow::StartDownloadWorker(const brennor::IspSearchNotes& search) {
  // Disabled here, before the thread exists, so no click can slip in between.
  SetDownloadControlsEnabled(false);
  // The reader leaves and comes back as "HID ISP": the list stays as it is until the end.
  m_host.SetPlugBusy(true);
  // The focus may have moved on to the path box, which selects its text on the way in; a
  // selection held for the whole download looks like something to act on.
  m_host.ClearSelection(kIdPath);
  // The previous download's bar would look frozen through the boot-mode search and the wait
  // before the erase; this download starts from 0 %.
  m_controls.SetProgress(kIdProgress, 0, State(kIdProgress).maximum);
  m_stop = false;
  reader_link::HidBackend& backend = m_backend;
  reader_link::Sleeper& sleeper = m_sleeper;
  WorkerMailbox& mailbox = m_mailbox;
  const std::atomic<bool>& stop = m_stop;
  reader_link::Outcome& outcome = m_downloadOutcome;
  // The image does not change while the worker runs: DownLoad and OpenFile stay disabled.
  const std::span<const std::uint8_t> bytes = brennor::ProgramImage().bytes();
  try {
    m_worker = std::thread([&backend, &sleeper, &mailbox, &stop, &outcome, bytes, search] {
      WorkerObserver observer(mailbox, stop);
      outcome = brennor::RunDownloadWorker(backend, bytes, sleeper, observer, search);
      mailbox.PostFinished(outcome.ok);
    });
  } catch (const std::system_error& error) {
    // No thread: nothing is reported and the window stays idle, the reader in boot mode.
    SetDownloadControlsEnabled(true);
    m_host.SetPlugBusy(false);
    EndDownloadRow(reader_link::Outcome::Failure(reader_link::FailureKind::kInterrupted,
                                                 brennor::kMsgDownloadAborted, error.what()));
  }
}

void UpdaterWindow::OnWorkerStatus(const std::string& message) {
  ShowStatus(message);
}

void UpdaterWindow::OnWorkerProgressRange(int maximum) {
  const ui_common::ControlState& bar = State(kIdProgress);
  m_controls.SetProgress(kIdProgress, std::clamp(bar.position, 0, maximum), maximum);
}

void UpdaterWindow::OnWorkerProgressPosition(int position) {
  m_controls.SetProgress(kIdProgress, position, State(kIdProgress).maximum);
}

void UpdaterWindow::OnWorkerFinished(bool succeeded) {
  // The worker posted this as its last act; the join returns at once.
  if (m_worker.joinable()) m_worker.join();
  EndDownloadRow(m_downloadOutcome);
  SetDownloadControlsEnabled(true);
  m_keepStatusOnChange = true;
  m_host.SetPlugBusy(false);
  m_keepStatusOnChange = false;
  // Disabling the buttons moved the focus into the path box, where Enter presses DownLoad,
  // the default button, and would start the next download of the same reader. Refresh, the
  // next step for the next reader, takes it.
  m_host.FocusControl(kIdRefresh);
  if (!m_closePending) return;
  const int result = *m_closePending;
  m_closePending.reset();
  m_controls.SetText(kIdWindow, kTitle);
  if (succeeded) m_host.Close(result);
}

bool UpdaterWindow::RequestClose(int result) {
  if (!IsDownloading()) return true;
  if (!m_closePending) {
    m_closePending = result;
    m_controls.SetText(kIdWindow, kTitleClosePending);
  }
  return false;
}

}  // namespace brennor_window
