#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "brennor/isp_protocol.h"
#include "brennor/update_devices.h"
#include "brennor_signing/signatures.h"
#include "pcsc_link/pcsc_client.h"
#include "reader_link/device_table.h"
#include "reader_link/hid.h"
#include "reader_link/sleeper.h"
#include "tb_version.h"
#include "ui_common/action_recorder.h"
#include "ui_common/control_state.h"
#include "ui_common/history_view.h"
#include "ui_common/reader_list.h"

namespace brennor_window {

// Control ids of the main window: the model and every view of it name controls by them.
enum ControlId : int {
  kIdWindow = 0,  // the window itself: its text is the title
#define TB_CONTROL(name, number) name = number,
#include "brennor_window_model/control_table.inc"
#undef TB_CONTROL
};

// Every control of the main window but the window itself, in the table's order.
inline constexpr int kControlIds[] = {
#define TB_CONTROL(name, number) name,
#include "brennor_window_model/control_table.inc"
#undef TB_CONTROL
};

inline constexpr char kTitle[] = TB_BRENNOR_TITLE;
inline constexpr char kTitleClosePending[] = TB_BRENNOR_TITLE " - closes when the download ends";

// The firmware file dialog: the Windows filter syntax ("name|patterns|...|"), default
// extension, read-only option preset; a name that does not exist is returned too (opening it
// reports the failure).
inline constexpr char kFirmwareFileFilter[] = "VOK Binary(*.cvok)|*.cvok|(*.*)|*.*|";
inline constexpr char kFirmwareFileExtension[] = "cvok";
// The signature file dialog, in the same syntax: a detached signature over the image.
inline constexpr char kSignatureFileFilter[] = "Signature(*.sig)|*.sig|(*.*)|*.*|";
inline constexpr char kSignatureFileExtension[] = "sig";
// The window menu's entry that names the image's signature file.
inline constexpr char kSignatureMenuText[] = "Signature...";

// A file the user chose: its path in the file system's own bytes, and as the window shows it.
struct ChosenFile {
  std::string path;
  std::string shown;
};

// The worker's reports on their way to the window's thread. Called on the worker thread: each
// call only queues its report; the view hands it to the model on the window's thread
// (UpdaterWindow::OnWorker...). It must outlive the model's worker.
class WorkerMailbox {
 public:
  virtual ~WorkerMailbox() = default;
  virtual void PostStatus(std::string message) = 0;
  virtual void PostProgressRange(int maximum) = 0;
  virtual void PostProgressPosition(int position) = 0;
  // The worker's last act: whether the image was written to the end.
  virtual void PostFinished(bool succeeded) = 0;
};

// What the window asks of the platform; each view implements it.
class UpdaterHost {
 public:
  virtual ~UpdaterHost() = default;
  // The open-file dialog for the firmware image; nothing when cancelled.
  virtual std::optional<ChosenFile> ChooseFirmwareFile() = 0;
  // The open-file dialog for the image's signature file; nothing when cancelled.
  virtual std::optional<ChosenFile> ChooseSignatureFile() = 0;
  // Shows the model's state, then puts the keyboard focus into a control.
  virtual void FocusControl(int id) = 0;
  // Shows the model's state, then clears a text box's selection (one held through a download
  // looks like something to act on).
  virtual void ClearSelection(int id) = 0;
  // While busy, reader plugs wait; when it ends, a waiting change is applied (DevicesChanged).
  virtual void SetPlugBusy(bool busy) = 0;
  // Closes the window with this result.
  virtual void Close(int result) = 0;
  // A line for the terminal the program was started from, not for the status line.
  virtual void Note(const std::string& line) = 0;
};

// How many bar positions a download reports: one only when the bar would move by about a
// thousandth of its length (or reach either end). A 4 MiB image has 131,072 blocks, far more
// steps than the bar has pixels, and one report per block floods a window that lags.
class ProgressSteps {
 public:
  static constexpr std::uint32_t kShownSteps = 1000;
  // The bar's maximum for the image's block count.
  int Range(std::uint32_t maximum);
  // The position to show, or nothing when the bar would not move.
  std::optional<int> Position(std::uint32_t position);

 private:
  std::uint32_t m_maximum = 1;
  std::uint32_t m_step = 1;
  std::int64_t m_lastSent = -1;
};

// Brennor's main window without a toolkit: the reader list, the chosen image, the download's
// states and progress, and closing while a download runs. The download runs on a worker
// thread the model owns; its reports come back through the view's mailbox. A view draws the
// control states, forwards what the user did and after every call shows the controls
// TakeChanged names. Every call except the mailbox's runs on the window's thread.
class UpdaterWindow {
 public:
  // Everything passed must outlive the model; the backend, sleeper and mailbox are also used
  // on the worker thread.
  UpdaterWindow(reader_link::HidBackend& backend, pcsc_link::PcscClient& pcsc,
                reader_link::Sleeper& sleeper, UpdaterHost& host, WorkerMailbox& mailbox);
  // Joins a worker still running (asking it to stop first); a close never gets here while one
  // runs, so this is a last resort.
  ~UpdaterWindow();
  UpdaterWindow(const UpdaterWindow&) = delete;
  UpdaterWindow& operator=(const UpdaterWindow&) = delete;

  // The start state and the first Refresh, as the window opens.
  void Start();
  // Returns once the worker has been asked to stop (from any thread): a caller that must act
  // only after that waits for it here instead of guessing a time.
  void AwaitStopRequest() const { m_stop.wait(false); }
  // The keys and policy images are judged by; the administrator's from the start.
  void SetTrust(brennor_signing::KeyRing keys, brennor_signing::Policy policy);
  // The signature file images are judged by, from the command line or the window's menu; an
  // empty path: the one beside the image (PATH.sig). It stays for every image chosen after it,
  // as a command line's signature does for its run.
  void SetSignature(ChosenFile signature);
  const std::string& SignaturePath() const { return m_signature.path; }
  // From now on every DownLoad that reaches a reader leaves a row in the history through
  // `recorder` (it outlives the model); none: nothing is recorded.
  void RecordInto(ui_common::ActionRecorder* recorder) { m_recorder = recorder; }

  // --- What the user did. ---
  void Click(int id);
  // The menu's "Signature...": the user names the signature file; a cancel keeps the one used.
  void ChooseSignature();
  // The user changed the reader list: its selected item (-1 for none) and its text.
  void BoxChanged(int id, int selected, std::string text);
  // A reader was plugged in or out while no download ran.
  void DevicesChanged();
  // Every way of closing ends here. True: close now. During a download the request is kept
  // and the title says so; a download that succeeds then closes the window (Close), one that
  // fails drops the request and leaves its message in view, as the reader may still be in
  // boot mode.
  bool RequestClose(int result);

  // --- The worker's reports, on the window's thread. ---
  void OnWorkerStatus(const std::string& message);
  void OnWorkerProgressRange(int maximum);
  void OnWorkerProgressPosition(int position);
  void OnWorkerFinished(bool succeeded);

  // --- What to show. ---
  const ui_common::ControlState& State(int id) const { return m_controls.Get(id); }
  std::vector<int> ControlIds() const { return m_controls.Ids(); }
  std::vector<int> TakeChanged() { return m_controls.TakeChanged(); }
  const std::string& Status() const { return State(kIdStatus).text; }
  // The path the next DownLoad uses.
  const std::string& PathString() const { return m_pathString; }
  bool IsDownloading() const { return m_worker.joinable(); }
  bool IsClosePending() const { return m_closePending.has_value(); }
  reader_link::ReaderChoice ReaderChoice() const;
  // The readers the list shows.
  const reader_link::DeviceTable& Readers() const { return m_deviceTable; }
  // The History dialog's content for the chosen reader.
  ui_common::HistoryView HistoryOfChosenReader() const;

 private:
  class WorkerObserver;
  void ShowStatus(std::string_view message);
  void OnRefresh();
  void OnOpenFile();
  // The path box's tip: the chosen image's digest and its signature's state.
  void ShowImageTip();
  void OnDownLoad();
  ui_common::DiscoverReaders Discover() const;
  void StartDownloadWorker(const brennor::IspSearchNotes& search);
  void SetDownloadControlsEnabled(bool enabled);
  // Writes the download's row with its outcome, once; the status line names a row that
  // cannot be written.
  void EndDownloadRow(const reader_link::Outcome& outcome);

  reader_link::HidBackend& m_backend;
  pcsc_link::PcscClient& m_pcsc;
  reader_link::Sleeper& m_sleeper;
  UpdaterHost& m_host;
  WorkerMailbox& m_mailbox;
  reader_link::DeviceTable m_deviceTable;
  ui_common::ControlStates m_controls;
  std::string m_pathString;
  ChosenFile m_signature;
  brennor_signing::Policy m_policy;
  brennor_signing::KeyRing m_keys;
  std::optional<int> m_closePending;
  // A list change applied as a download ends leaves the download's last message in view.
  bool m_keepStatusOnChange = false;
  ui_common::ActionRecorder* m_recorder = nullptr;
  // The running download's row, written when it ends; the worker's outcome, set by the worker
  // before its last report and read after the join.
  std::optional<history::ActionRow> m_downloadRow;
  reader_link::Outcome m_downloadOutcome = reader_link::Outcome::Success({});
  // Asked when the window must go away before the worker ends.
  std::atomic<bool> m_stop{false};
  // Declared last: the thread ends before anything it uses goes away.
  std::thread m_worker;
};

}  // namespace brennor_window
