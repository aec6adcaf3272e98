/*
 * Draws the updater model's control states in a native dialog and turns window messages into calls
 * on that model. User actions go from Handle through OnCommand or a menu command to the model, and
 * ShowModel then copies the changed states back to the controls. The worker's thread touches
 * neither the model nor the controls: it queues closures under m_reportsLock and posts a message,
 * and DrainReports runs them on the dialog's thread. The model also calls back through the host
 * methods to pick files, move the focus or close. Create has to come before anything that shows
 * the model, since ShowModel writes to the window's controls.
 */
#include "brennor_view.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "brennor/update_devices.h"
#include "brennor_profile/profile.h"
#include "diagnostics/checks.h"
#include "diagnostics/gather.h"
#include "diagnostics/pcsc_facts.h"
#include "resource_ids.h"
#include "ui_common_win32/control_view.h"
#include "ui_common_win32/dialog_focus.h"
#include "ui_common_win32/file_dialog.h"
#include "ui_common_win32/history_dialog.h"
#include "ui_common_win32/window_fit.h"

namespace brennor_win32 {

using brennor_window::ChosenFile;
using brennor_window::UpdaterWindow;
using ui_common_win32::Narrow;
using ui_common_win32::Widen;

namespace {

// The open-file dialog over one of the model's filters; the file is read-only to the program.
std::optional<ChosenFile> ChooseToRead(HWND owner, const char* filter, const char* extension,
                                       const char* title) {
  ui_common_win32::FileDialogRequest dialog;
  dialog.filter = filter;
  dialog.defaultExtension = extension;
  dialog.title = title;
  dialog.readOnly = true;
  dialog.hideReadOnly = true;
  const auto path = ui_common_win32::ChooseWithFileDialog(owner, dialog);
  // No path means no file was chosen, and the caller gets an empty optional instead of a
  // ChosenFile with an empty path.
  if (!path) return std::nullopt;
  // Files are opened through the wide calls: the UTF-8 text the window shows is the path.
  return ChosenFile{*path, *path};
}

}  // namespace

std::optional<ChosenFile> ChooseWithFileDialog(HWND owner) {
  return ChooseToRead(owner, brennor_window::kFirmwareFileFilter,
                      brennor_window::kFirmwareFileExtension, "");
}

std::optional<ChosenFile> ChooseSignatureWithFileDialog(HWND owner) {
  return ChooseToRead(owner, brennor_window::kSignatureFileFilter,
                      brennor_window::kSignatureFileExtension, "Signature");
}

// The model receives this object twice, as its host and as its worker's mailbox. It is built last,
// so the queue, the lock and the choosers it can reach through them already exist. No window
// exists yet; OnInitDialog starts the model once there is one.
BrennorView::BrennorView(HINSTANCE instance, reader_link::HidBackend& backend,
                         pcsc_link::PcscClient& pcsc, reader_link::Sleeper& sleeper)
    : chooseFile(&ChooseWithFileDialog),
      chooseSignature(&ChooseSignatureWithFileDialog),
      m_instance(instance),
      m_backend(backend),
      m_pcsc(pcsc),
      m_model(std::make_unique<UpdaterWindow>(backend, pcsc, sleeper,
                                              static_cast<brennor_window::UpdaterHost&>(*this),
                                              static_cast<brennor_window::WorkerMailbox&>(*this))) {
}

BrennorView::~BrennorView() {
  // No plug reaches the model from here on.
  m_plugs.reset();
  // The model joins a worker still running before the queue goes.
  m_model.reset();
  // CloseNow may have destroyed the window already, hence the IsWindow test. When it is destroyed
  // here, WM_DESTROY still comes to Handle, which by then must work without the model: it only
  // sets m_closed.
  if (m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
}

HWND BrennorView::Create() {
  // The common control classes must be registered before the template is instantiated, or a dialog
  // holding one of them, such as the progress bar, cannot be created.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  return CreateFromTemplate(m_instance, IDD_BRENNOR_DIALOG);
}

int BrennorView::Run() {
  // A caller may have created the dialog beforehand, as main does to apply a signature file; it is
  // then reused. A failed creation gives 1, otherwise the result is the one CloseNow stored.
  if (m_window == nullptr && Create() == nullptr) return 1;
  ui_common_win32::PumpDialogMessages(m_window, [this] { return m_closed; });
  return m_result;
}

void BrennorView::OnInitDialog() {
  // The box shows the path the next DownLoad uses; typing into it would change nothing.
  SendDlgItemMessageW(m_window, brennor_window::kIdPath, EM_SETREADONLY, TRUE, 0);
  // Attached before the first ShowModel, which gives the tip its text.
  m_pathTip.Attach(m_window, GetDlgItem(m_window, brennor_window::kIdPath));
  ui_common_win32::AppendToSystemMenu(m_instance, m_window, MenuEntries(), IDS_ABOUT_BRENNOR,
                                      kAboutCommand);
  m_icons.Show(m_instance, m_window, IDR_BRENNOR_ICON);
  m_model->Start();
  ShowModel();
  ui_common_win32::CentreInWorkArea(m_window, ui_common_win32::WorkAreaOf(m_window));
  // Registered last: while m_plugs is null, Handle passes device messages by, so no plug reaches a
  // model that has not been started and shown.
  m_plugs = std::make_unique<ui_common_win32::DeviceNotifications>(m_window, [this] {
    m_model->DevicesChanged();
    ShowModel();
  });
}

INT_PTR BrennorView::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // The plug watcher sees each message first, and one it consumes goes no further.
  if (m_plugs && m_plugs->Handle(message, wParam, lParam)) return TRUE;
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    // Windows uses the low four bits of a system command itself, so they are masked off before
    // comparing: 0xF063 becomes 0xF060, while 0x30 stays 0x30. This is why the window's own
    // command numbers keep those bits clear.
    case WM_SYSCOMMAND:
      // The system's own commands (move, size, close) go on to the dialog.
      return RunMenuCommand(static_cast<UINT>(wParam & 0xFFF0)) ? TRUE : FALSE;
    case WM_CLOSE:
      RequestClose(IDCANCEL);
      return TRUE;
    // The signed macros matter: a monitor left of or above the primary one has negative
    // coordinates, and a menu opened from the keyboard arrives as -1, -1. LOWORD would turn -1
    // into 65535.
    case WM_CONTEXTMENU:
      OnContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return TRUE;
    case kMsgWorkerReport:
      DrainReports();
      return TRUE;
    case kMsgCloseNow:
      CloseNow(static_cast<int>(wParam));
      return TRUE;
    case WM_DESTROY:
      m_closed = true;
      return FALSE;
    default:
      return FALSE;
  }
}

void BrennorView::OnCommand(int id, int code) {
  // Filling a control can make it send WM_COMMAND at once. Such echoes of the model's own state
  // must not go back to it as user input.
  if (m_showing) return;
  // The dialog manager sends Escape as IDCANCEL, so the key takes the same path as the close box.
  if (id == IDOK || id == IDCANCEL) {
    RequestClose(id);
    return;
  }
  if (id == brennor_window::kIdPath) {
    // The tip is read from the keyboard too: shown while the box holds the focus.
    if (code == EN_SETFOCUS || code == EN_KILLFOCUS) m_pathTip.OnFocus(code == EN_SETFOCUS);
    return;
  }
  // Every control of the model's table goes to the model by what it is: a button's click,
  // a drop-down box's choice or typed text. The model knows what each one does.
  if (std::find(std::begin(brennor_window::kControlIds), std::end(brennor_window::kControlIds),
                id) == std::end(brennor_window::kControlIds)) {
    return;
  }
  HWND control = GetDlgItem(m_window, id);
  // A class name longer than 15 characters is cut short, which is harmless: it then matches
  // neither of the two short names compared below.
  wchar_t kind[16] = {};
  GetClassNameW(control, kind, static_cast<int>(std::size(kind)));
  if (lstrcmpiW(kind, WC_BUTTONW) == 0) {
    if (code != BN_CLICKED) return;
    m_model->Click(id);
  } else if (lstrcmpiW(kind, WC_COMBOBOXW) == 0) {
    // This is CB_ERR (-1) when no row is selected, as with typed text that is no item, and it goes
    // to the model as it is.
    const int selected = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
    // At this notification the box's edit field may still hold the old text, so the text is read
    // from the selected item. After typing, the edit field itself is the source.
    if (code == CBN_SELCHANGE) {
      m_model->BoxChanged(id, selected, ui_common_win32::ItemText(control, selected));
    } else if (code == CBN_EDITCHANGE) {
      m_model->BoxChanged(id, selected, ui_common_win32::WindowText(control));
    } else {
      return;
    }
  } else {
    return;
  }
  ShowModel();
}

void BrennorView::RequestClose(int result) {
  // The model decides. True closes at once; false keeps the window, for instance during a
  // download, and ShowModel puts up what the model changed, such as the title saying that it
  // closes later.
  if (m_model->RequestClose(result)) {
    CloseNow(result);
  } else {
    ShowModel();
  }
}

void BrennorView::CloseNow(int result) {
  // Stored first, so the result is in place when WM_DESTROY, sent from inside DestroyWindow, marks
  // the window closed.
  m_result = result;
  // An About box still open would keep the program running.
  if (m_about != nullptr) EndDialog(m_about, IDCANCEL);
  if (m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
}

void BrennorView::ShowAbout() {
  // The About dialog gets m_about by address; while it holds a handle, a second request does
  // nothing.
  if (m_about != nullptr) return;
  ui_common_win32::ShowAboutDialog(m_instance, m_window, IDD_BRENNOR_ABOUT, &m_about);
}

std::vector<ui_common_win32::MenuCommand> BrennorView::MenuCommands() {
  // The table is built anew for each use, and both the menus and RunMenuCommand draw on it, so an
  // entry added here is shown and runnable alike. The history is loaded only when its command
  // runs, with the readers and choice of that moment.
  return {{IDM_SIGNATURE, Widen(brennor_window::kSignatureMenuText),
           [this] {
             m_model->ChooseSignature();
             ShowModel();
           }},
          {IDM_DIAGNOSE, L"Diagnose...", [this] { ShowDiagnosis(); }},
          {IDM_HISTORY, Widen(ui_common::kHistoryMenuText), [this] {
             ui_common_win32::HistoryDialog dialog(
                 m_instance, ui_common::LoadHistoryView(historyPath, m_model->Readers(),
                                                        m_model->ReaderChoice()));
             dialog.RunModal(m_window);
           }}};
}

std::vector<ui_common_win32::MenuEntry> BrennorView::MenuEntries() {
  return ui_common_win32::EntriesOf(MenuCommands());
}

bool BrennorView::RunMenuCommand(UINT command) {
  // About is not in the table, so it has to be caught here; other numbers are looked up, and an
  // unknown one gives false.
  if (command != kAboutCommand) return ui_common_win32::RunMenuCommand(MenuCommands(), command);
  ShowAbout();
  return true;
}

void BrennorView::OnContextMenu(int x, int y) {
  const UINT command = ui_common_win32::TrackContextMenu(m_instance, m_window, x, y, MenuEntries(),
                                                         IDS_ABOUT_BRENNOR, kAboutCommand);
  if (command != 0) RunMenuCommand(command);
}

void BrennorView::ShowDiagnosis() {
  ui_common_win32::ShowTextDialog(m_instance, m_window, IDD_BRENNOR_DIAGNOSE, IDC_DIAGNOSE_REPORT,
                                  DiagnosisReport(), IDC_DIAGNOSE_COPY);
}

void BrennorView::UseSignatureFile(const std::string& path) {
  m_model->SetSignature(ChosenFile{path, path});
  ShowModel();
}

std::string BrennorView::DiagnosisReport() {
  const std::unique_ptr<diagnostics::SystemProbe> probe = diagnostics::MakeSystemProbe();
  diagnostics::SystemFacts facts = diagnostics::GatherFacts(m_backend, *probe, brennor::kProfile);
  // The smart-card facts come from a separate source and must be filled in before RunChecks reads
  // them.
  facts.pcsc = diagnostics::PcscFactsOf(m_pcsc);
  return diagnostics::FormatText(diagnostics::RunChecks(facts));
}

void BrennorView::ShowModel() {
  // Calls can nest. Only the outermost one clears the flag; if an inner call did, the rest of the
  // outer loop would let echoes through.
  const bool outer = !m_showing;
  m_showing = true;
  for (const int id : m_model->TakeChanged()) {
    const ui_common::ControlState& state = m_model->State(id);
    // This id stands for the dialog itself, not a child control: its text is the title.
    if (id == brennor_window::kIdWindow) {
      SetWindowTextW(m_window, Widen(state.text).c_str());
    } else {
      ui_common_win32::ShowControlState(GetDlgItem(m_window, id), state);
    }
    if (id == brennor_window::kIdPath) m_pathTip.SetText(state.tip.value_or(std::string()));
  }
  // A download disables the focused DownLoad button; Escape must still reach the window.
  ui_common_win32::KeepFocusInDialog(m_window);
  if (outer) m_showing = false;
}

std::optional<ChosenFile> BrennorView::ChooseFirmwareFile() {
  // An empty chooser counts as a cancelled choice.
  return chooseFile ? chooseFile(m_window) : std::nullopt;
}

std::optional<ChosenFile> BrennorView::ChooseSignatureFile() {
  return chooseSignature ? chooseSignature(m_window) : std::nullopt;
}

void BrennorView::FocusControl(int id) {
  // The control takes the focus as the model has it now (enabled again, say).
  ShowModel();
  // WM_NEXTDLGCTL, unlike a bare SetFocus, also keeps the dialog's default button in step with the
  // focus.
  if (HWND control = GetDlgItem(m_window, id))
    SendMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void BrennorView::ClearSelection(int id) {
  // Pending text goes in first, since setting it later could disturb the selection. A start of -1
  // then removes the selection.
  ShowModel();
  SendDlgItemMessageW(m_window, id, EM_SETSEL, static_cast<WPARAM>(-1), 0);
}

void BrennorView::SetPlugBusy(bool busy) {
  // Null while OnInitDialog runs the model's Start, and again once the destructor has dropped it.
  if (m_plugs) m_plugs->SetBusy(busy);
}

void BrennorView::Close(int result) {
  // Called while the model handles a report: the window goes once that call has returned.
  PostMessageW(m_window, kMsgCloseNow, static_cast<WPARAM>(result), 0);
}

void BrennorView::Note(const std::string& line) {
  std::fprintf(stderr, "brennor: %s\n", line.c_str());
}

void BrennorView::Post(std::function<void(UpdaterWindow&)> report) {
  {
    // The report is queued before the message is posted, so the woken dialog finds it. The lock
    // covers only the push.
    const std::lock_guard<std::mutex> lock(m_reportsLock);
    m_reports.push_back(std::move(report));
  }
  PostMessageW(m_window, kMsgWorkerReport, 0, 0);
}

void BrennorView::PostStatus(std::string message) {
  // The closure owns the text, because it runs later and on another thread than the caller's.
  Post([message = std::move(message)](UpdaterWindow& model) { model.OnWorkerStatus(message); });
}

void BrennorView::PostProgressRange(int maximum) {
  Post([maximum](UpdaterWindow& model) { model.OnWorkerProgressRange(maximum); });
}

void BrennorView::PostProgressPosition(int position) {
  Post([position](UpdaterWindow& model) { model.OnWorkerProgressPosition(position); });
}

void BrennorView::PostFinished(bool succeeded) {
  Post([succeeded](UpdaterWindow& model) { model.OnWorkerFinished(succeeded); });
}

void BrennorView::DrainReports() {
  std::deque<std::function<void(UpdaterWindow&)>> reports;
  {
    const std::lock_guard<std::mutex> lock(m_reportsLock);
    // Swapping the queue out lets the reports run without the lock, so the worker can go on
    // posting meanwhile. If three reports queue up before the dialog wakes, the first message runs
    // all three in order and the other two find nothing.
    reports.swap(m_reports);
  }
  for (auto& report : reports) report(*m_model);
  ShowModel();
}

}  // namespace brennor_win32
