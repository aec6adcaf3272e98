#include "brennor_view.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <cstdio>
#include <utility>

#include "brennor/update_devices.h"
#include "brennor_profile/profile.h"
#include "diagnostics/checks.h"
#include "diagnostics/gather.h"
#include "diagnostics/pcsc_facts.h"
#include "resource_ids.h"
#include "ui_common_win32/control_view.h"
#include "ui_common_win32/dialog_focus.h"
#include "ui_common_win32/window_fit.h"

namespace brennor_win32 {

using brennor_window::ChosenFile;
using brennor_window::UpdaterWindow;
using ui_common_win32::Narrow;
using ui_common_win32::Widen;

namespace {

// The model's filter ("name|pattern|...|") as the file dialog takes it: NUL-separated, ending
// in two NULs.
std::wstring DialogFilter(const char* filter) {
  std::wstring wide = Widen(filter);
  for (wchar_t& c : wide) {
    if (c == L'|') c = L'\0';
  }
  wide.push_back(L'\0');
  return wide;
}

}  // namespace

std::optional<ChosenFile> ChooseWithFileDialog(HWND owner) {
  wchar_t name[MAX_PATH * 4] = {};
  const std::wstring filter = DialogFilter(brennor_window::kFirmwareFileFilter);
  const std::wstring extension = Widen(brennor_window::kFirmwareFileExtension);
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name;
  dialog.nMaxFile = static_cast<DWORD>(std::size(name));
  dialog.lpstrDefExt = extension.c_str();
  // A name that does not exist is returned too: opening it reports the failure.
  dialog.Flags = OFN_READONLY | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  ChosenFile file;
  // The C library opens the path in the system's code page; the window shows it as typed.
  file.path = Narrow(name, CP_ACP);
  file.shown = Narrow(name);
  return file;
}

BrennorView::BrennorView(HINSTANCE instance, reader_link::HidBackend& backend,
                         pcsc_link::PcscClient& pcsc, reader_link::Sleeper& sleeper)
    : chooseFile(&ChooseWithFileDialog),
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
  if (m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
}

HWND BrennorView::Create() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  return CreateFromTemplate(m_instance, IDD_BRENNOR_DIALOG);
}

int BrennorView::Run() {
  if (m_window == nullptr && Create() == nullptr) return 1;
  ui_common_win32::PumpDialogMessages(m_window, [this] { return m_closed; });
  return m_result;
}

void BrennorView::OnInitDialog() {
  // The box shows the path the next DownLoad uses; typing into it would change nothing.
  SendDlgItemMessageW(m_window, brennor_window::kIdPath, EM_SETREADONLY, TRUE, 0);
  m_pathTip.Attach(m_window, GetDlgItem(m_window, brennor_window::kIdPath));
  ui_common_win32::AppendAboutEntry(m_instance, GetSystemMenu(m_window, FALSE), IDS_ABOUT_BRENNOR,
                                    kAboutCommand);
  m_icons.Show(m_instance, m_window, IDR_BRENNOR_ICON);
  m_model->Start();
  ShowModel();
  ui_common_win32::CentreInWorkArea(m_window, ui_common_win32::WorkAreaOf(m_window));
  m_plugs = std::make_unique<ui_common_win32::DeviceNotifications>(m_window, [this] {
    m_model->DevicesChanged();
    ShowModel();
  });
}

INT_PTR BrennorView::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_plugs && m_plugs->Handle(message, wParam, lParam)) return TRUE;
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == kAboutCommand) {
        ShowAbout();
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      RequestClose(IDCANCEL);
      return TRUE;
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
  if (m_showing) return;
  switch (id) {
    case brennor_window::kIdRefresh:
    case brennor_window::kIdOpenFile:
    case brennor_window::kIdDownLoad:
      if (code == BN_CLICKED) {
        m_model->Click(id);
        ShowModel();
      }
      return;
    case brennor_window::kIdReaderList: {
      HWND box = GetDlgItem(m_window, id);
      const int selected = static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
      if (code == CBN_SELCHANGE) {
        m_model->BoxChanged(id, selected, ui_common_win32::ItemText(box, selected));
        ShowModel();
      } else if (code == CBN_EDITCHANGE) {
        m_model->BoxChanged(id, selected, ui_common_win32::WindowText(box));
        ShowModel();
      }
      return;
    }
    case brennor_window::kIdPath:
      // The tip is read from the keyboard too: shown while the box holds the focus.
      if (code == EN_SETFOCUS || code == EN_KILLFOCUS) m_pathTip.OnFocus(code == EN_SETFOCUS);
      return;
    case IDOK:
    case IDCANCEL:
      RequestClose(id);
      return;
    default:
      return;
  }
}

void BrennorView::RequestClose(int result) {
  if (m_model->RequestClose(result)) {
    CloseNow(result);
  } else {
    ShowModel();
  }
}

void BrennorView::CloseNow(int result) {
  m_result = result;
  // An About box still open would keep the program running.
  if (m_about != nullptr) EndDialog(m_about, IDCANCEL);
  if (m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
}

void BrennorView::ShowAbout() {
  if (m_about != nullptr) return;
  ui_common_win32::ShowAboutDialog(m_instance, m_window, IDD_BRENNOR_ABOUT, &m_about);
}

void BrennorView::OnContextMenu(int x, int y) {
  const UINT command = ui_common_win32::TrackContextMenu(m_instance, m_window, x, y,
                                                         {{IDM_DIAGNOSE, L"Diagnose..."}},
                                                         IDS_ABOUT_BRENNOR, kAboutCommand);
  if (command == kAboutCommand) ShowAbout();
  if (command == IDM_DIAGNOSE) {
    ui_common_win32::ShowTextDialog(m_instance, m_window, IDD_BRENNOR_DIAGNOSE, IDC_DIAGNOSE_REPORT,
                                    DiagnosisReport(), IDC_DIAGNOSE_COPY);
  }
}

std::string BrennorView::DiagnosisReport() {
  const std::unique_ptr<diagnostics::SystemProbe> probe = diagnostics::MakeSystemProbe();
  diagnostics::SystemFacts facts = diagnostics::GatherFacts(m_backend, *probe, brennor::kProfile);
  facts.pcsc = diagnostics::PcscFactsOf(m_pcsc);
  return diagnostics::FormatText(diagnostics::RunChecks(facts));
}

void BrennorView::ShowModel() {
  const bool outer = !m_showing;
  m_showing = true;
  for (const int id : m_model->TakeChanged()) {
    const ui_common::ControlState& state = m_model->State(id);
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
  return chooseFile ? chooseFile(m_window) : std::nullopt;
}

void BrennorView::FocusControl(int id) {
  // The control takes the focus as the model has it now (enabled again, say).
  ShowModel();
  if (HWND control = GetDlgItem(m_window, id))
    SendMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void BrennorView::ClearSelection(int id) {
  ShowModel();
  SendDlgItemMessageW(m_window, id, EM_SETSEL, static_cast<WPARAM>(-1), 0);
}

void BrennorView::SetPlugBusy(bool busy) {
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
    const std::lock_guard<std::mutex> lock(m_reportsLock);
    m_reports.push_back(std::move(report));
  }
  PostMessageW(m_window, kMsgWorkerReport, 0, 0);
}

void BrennorView::PostStatus(std::string message) {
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
    reports.swap(m_reports);
  }
  for (auto& report : reports) report(*m_model);
  ShowModel();
}

}  // namespace brennor_win32
