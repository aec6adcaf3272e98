/*
 * Turns window messages into calls on the panel model and draws the model's changed states back
 * into the controls. A message is offered first to the device notifications, then to the
 * scrolling, and last to the command handling, which tells the model what the user did and
 * redraws. Redrawing raises notifications of its own, so a shared flag marks them as not being
 * user input. The context menu, the system menu and Ctrl+S run through one command table. The
 * window must exist before the model is drawn, which is why the model starts during dialog
 * initialisation.
 */
#include "tavrix_view.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <cstdio>
#include <iterator>

#include "diagnostics/checks.h"
#include "reader_actions/key_interval.h"
#include "reader_actions/reader_access.h"
#include "reader_link/discovery.h"
#include "resource_ids.h"
#include "tavrix_profile/profile.h"
#include "ui_common_win32/control_view.h"
#include "ui_common_win32/dialog_focus.h"
#include "ui_common_win32/file_dialog.h"
#include "ui_common_win32/history_dialog.h"
#include "watch_window.h"

namespace tavrix_win32 {

using tavrix_window::FileRequest;
using ui_common_win32::Narrow;
using ui_common_win32::Widen;

namespace {

// The main dialog's size in its template, in dialog units.
constexpr int kTemplateWidth = 436;
constexpr int kTemplateHeight = 408;

}  // namespace

std::optional<std::string> ChooseWithFileDialog(HWND owner, const FileRequest& request) {
  ui_common_win32::FileDialogRequest dialog;
  dialog.filter = request.filter;
  dialog.defaultExtension = request.defaultExtension;
  dialog.title = request.title;
  // Every other kind of request gets an open dialog.
  dialog.save = request.kind == FileRequest::Kind::kSaveSetChoices;
  dialog.readOnly = request.readOnly;
  return ui_common_win32::ChooseWithFileDialog(owner, dialog);
}

// The model receives this object as its host while the members are still being built. It is
// declared after the cursor and flag members its host calls use, so those are initialised first.
TavrixView::TavrixView(HINSTANCE instance, reader_link::HidBackend& backend,
                       reader_link::Sleeper& sleeper)
    : chooseFile(&ChooseWithFileDialog),
      openKeyboard(&key_watch::OpenReaderKeyboard),
      m_instance(instance),
      m_backend(backend),
      m_sleeper(sleeper),
      m_model(backend, sleeper, *this) {
  // A registered number cannot collide with the dialog manager's own messages; 0 means the
  // registration failed.
  m_msgFocusMoved = RegisterWindowMessageW(L"TavrixView.FocusMoved");
}

// Destroying the window here, not in the base class, lets WM_DESTROY still reach this class's
// Handle with the members alive. A window the user already closed is skipped.
TavrixView::~TavrixView() {
  if (m_window != nullptr && IsWindow(m_window)) DestroyWindow(m_window);
}

HWND TavrixView::Create() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, 0xFF};
  InitCommonControlsEx(&controls);
  return CreateFromTemplate(m_instance, IDD_TAVRIX_DIALOG);
}

void TavrixView::Run() {
  // A window already made by Create is reused; when none can be made, Run returns at once.
  if (m_window == nullptr && Create() == nullptr) return;
  ui_common_win32::PumpDialogMessages(
      m_window, [this] { return m_closed; }, [this](const MSG& msg) { return Shortcut(msg); });
}

void TavrixView::OnInitDialog() {
  ui_common_win32::AppendToSystemMenu(m_instance, m_window, MenuEntries(), IDS_ABOUT_TAVRIX,
                                      kAboutCommand);
  m_icons.Show(m_instance, m_window, IDR_TAVRIX_ICON);
  // The model is started and drawn before device notifications exist, so a plug event cannot reach
  // a model that has not started.
  m_model.Start();
  ShowModel();
  m_plugs = std::make_unique<ui_common_win32::DeviceNotifications>(m_window, [this] {
    m_model.DevicesChanged();
    ShowModel();
  });
  ui_common_win32::FitLabels(m_window);
  m_scroll.Attach(m_window, tavrix_window::kIdStatus, kTemplateWidth, kTemplateHeight);
  FitInto(ui_common_win32::WorkAreaOf(m_window));
}

void TavrixView::FitInto(const RECT& workArea) {
  m_scroll.FitInto(workArea);
}

INT_PTR TavrixView::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // m_plugs is null until OnInitDialog has made it, and messages arrive before that.
  if (m_plugs && m_plugs->Handle(message, wParam, lParam)) return TRUE;
  if (m_scroll.Handle(message, wParam, lParam)) return TRUE;
  if (message == WM_NEXTDLGCTL || message == WM_COMMAND) {
    // The dialog manager moves the focus after this message; look once it has.
    PostMessageW(m_window, m_msgFocusMoved, 0, 0);
  } else if (message == m_msgFocusMoved && message != 0) {
    // The test for 0 above matters because WM_NULL is 0 too: after a failed registration it would
    // pass for a focus move.
    m_scroll.ScrollIntoView(GetFocus());
    return TRUE;
  }
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    // Masking drops the four bits Windows uses internally: 0x32 becomes 0x30, which is
    // IDM_DIAGNOSE.
    case WM_SYSCOMMAND:
      // The system's own commands (move, size, close) go on to the dialog.
      return RunMenuCommand(static_cast<UINT>(wParam & 0xFFF0)) ? TRUE : FALSE;
    case WM_CONTEXTMENU:
      // These macros keep the sign. A menu opened from the keyboard arrives as -1, -1, and screens
      // left of the main one have negative coordinates.
      OnContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(m_window);
      return TRUE;
    case WM_DESTROY:
      // Ends the message loop in Run, whichever way the window was destroyed.
      m_closed = true;
      return FALSE;
    default:
      return FALSE;
  }
}

void TavrixView::OnCommand(int id, int code, HWND control) {
  // Setting an edit's text sends EN_CHANGE before the call returns. Without this check ShowModel's
  // own writes would come back to the model as typing.
  if (m_showing) return;
  // The window has no OK or Cancel button. Escape ends it; Enter in a box does nothing, so
  // that no choice is lost (Enter on a focused button arrives as that button's click).
  if (id == IDCANCEL && control == nullptr) {
    // Returns without ShowModel, as the controls are gone.
    DestroyWindow(m_window);
    return;
  }
  if (id == IDOK && control == nullptr) return;
  // A null control with code 0 is a menu choice; an accelerator carries code 1 and is dropped
  // below.
  if (control == nullptr && code == 0) {
    RunMenuCommand(static_cast<UINT>(id));
    return;
  }
  if (control == nullptr) return;
  wchar_t kind[32] = {};
  GetClassNameW(control, kind, 32);
  if (_wcsicmp(kind, L"Button") == 0) {
    if (code != BN_CLICKED) return;
    const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    if (type == BS_AUTOCHECKBOX) {
      // An automatic check box has already toggled when BN_CLICKED arrives, so this reads the new
      // state. The model learns it before the click itself.
      m_model.CheckChanged(id, SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
    }
    m_model.Click(id);
  } else if (_wcsicmp(kind, L"Edit") == 0) {
    if (code == EN_CHANGE) {
      m_model.TextChanged(id, ui_common_win32::WindowText(control));
    } else if (code == EN_KILLFOCUS) {
      m_model.FocusLeft(id);
    } else {
      return;
    }
  } else if (_wcsicmp(kind, L"ComboBox") == 0) {
    // The index is -1 when the text matches no selected item.
    const int selected = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
    if (code == CBN_SELCHANGE) {
      // At CBN_SELCHANGE the box's own text is still the old one, so the text comes from the list
      // item. Typed text, below, comes from the box.
      m_model.BoxChanged(id, selected, ui_common_win32::ItemText(control, selected));
    } else if (code == CBN_EDITCHANGE) {
      m_model.BoxChanged(id, selected, ui_common_win32::WindowText(control));
    } else {
      return;
    }
  } else {
    return;
  }
  // One event can change other controls, so every forwarded event ends in a redraw; ignored
  // notifications return earlier.
  ShowModel();
}

bool TavrixView::Shortcut(const MSG& msg) {
  // Ctrl+S saves the Set choices without the menu, wherever the focus is in the window.
  if (msg.message != WM_KEYDOWN || msg.wParam != 'S' || (GetKeyState(VK_CONTROL) & 0x8000) == 0)
    return false;
  // IsChild is false for the window itself, hence both tests. Keys meant for another top-level
  // window pass through.
  if (msg.hwnd != m_window && !IsChild(m_window, msg.hwnd)) return false;
  RunMenuCommand(IDM_SAVE_SET_CHOICES);
  return true;
}

// Both the menu texts and the dispatch come from this table, so a new entry appears in both menus
// and runs from either. The text after the tab is display only; Shortcut handles the key.
std::vector<ui_common_win32::MenuCommand> TavrixView::MenuCommands() {
  return {{IDM_SAVE_SET_CHOICES,
           Widen(std::string(tavrix_window::kSaveSetChoicesMenuText) + "\tCtrl+S"),
           [this] {
             m_model.SaveSetChoices();
             ShowModel();
           }},
          {IDM_DIAGNOSE, L"Diagnose...", [this] { ShowDiagnosis(); }},
          {IDM_WATCH, L"Watch reader...", [this] { ShowWatch(); }},
          {IDM_HISTORY, Widen(ui_common::kHistoryMenuText), [this] { ShowHistory(); }}};
}

bool TavrixView::RunMenuCommand(UINT command) {
  if (command != kAboutCommand) return ui_common_win32::RunMenuCommand(MenuCommands(), command);
  ShowAbout();
  return true;
}

std::vector<ui_common_win32::MenuEntry> TavrixView::MenuEntries() {
  return ui_common_win32::EntriesOf(MenuCommands());
}

void TavrixView::OnContextMenu(int x, int y) {
  const UINT command = ui_common_win32::TrackContextMenu(m_instance, m_window, x, y, MenuEntries(),
                                                         IDS_ABOUT_TAVRIX, kAboutCommand);
  // 0 means nothing was chosen.
  if (command != 0) RunMenuCommand(command);
}

void TavrixView::ShowAbout() {
  ui_common_win32::ShowAboutDialog(m_instance, m_window, IDD_TAVRIX_ABOUT);
}

std::string TavrixView::DiagnosisReport() {
  const std::unique_ptr<diagnostics::SystemProbe> probe = diagnostics::MakeSystemProbe();
  ShowBusy(true);
  const diagnostics::SystemFacts facts =
      diagnostics::GatherFacts(m_backend, *probe, tavrix::kProfile);
  ShowBusy(false);
  return diagnostics::FormatText(diagnostics::RunChecks(facts));
}

void TavrixView::ShowDiagnosis() {
  ui_common_win32::ShowTextDialog(m_instance, m_window, IDD_TAVRIX_DIAGNOSE, IDC_DIAGNOSE_REPORT,
                                  DiagnosisReport(), IDC_DIAGNOSE_COPY);
}

TavrixView::WatchStart TavrixView::PrepareWatch() {
  WatchStart start;
  reader_link::DeviceTable table;
  tavrix::RefreshReaders(m_backend, table);
  const auto choice = m_model.ReaderChoice();
  ShowBusy(true);
  // Uses the same listing and choice as the row search below, so both refer to one reader.
  start.options.interval = tavrix::ReadKeyInterval({m_backend, table, choice, m_sleeper}).interval;
  ShowBusy(false);
  // The selected row, or the first of a typed name, as the command line chooses.
  for (int row = 0; row < table.count && !start.row; ++row) {
    const auto& entry = table.rows[static_cast<std::size_t>(row)];
    // With index 1 and only one row listed, nothing matches: row stays empty and the watch reports
    // that there is no keyboard.
    if (choice.selectedIndex >= 0 ? row == choice.selectedIndex
                                  : entry.productName == choice.boxText) {
      start.row = entry;
      start.index = row;
    }
  }
  return start;
}

void TavrixView::ShowWatch() {
  auto start = PrepareWatch();
  // The opener captures copies of the row, index and callbacks, so it does not depend on this
  // function's locals. A simulated card takes precedence over the real keyboard.
  WatchWindow watch(
      m_instance,
      [row = start.row, index = start.index, open = openKeyboard,
       simulated = openSimulatedCard](const std::atomic<bool>& stop) {
        if (row && simulated) return simulated(index, stop);
        if (row && open) return open(*row, stop);
        key_watch::KeyboardOpening none;
        none.failure = key_watch::KeyboardFailure::kNoKeyboard;
        return none;
      },
      start.options, std::make_unique<key_watch::SteadyWatchClock>());
  watch.RunModal(m_window);
}

void TavrixView::ShowHistory() {
  // The chosen reader found again by a fresh listing, as an action on it would find it.
  reader_link::DeviceTable table;
  tavrix::RefreshReaders(m_backend, table);
  ui_common_win32::HistoryDialog dialog(
      m_instance, ui_common::LoadHistoryView(historyPath, table, m_model.ReaderChoice()));
  dialog.RunModal(m_window);
}

void TavrixView::ShowModel() {
  // Only the outermost call clears the flag. A nested call would otherwise end the protection
  // while the outer one is still writing states.
  const bool outer = !m_showing;
  m_showing = true;
  for (const int id : m_model.TakeChanged()) {
    ui_common_win32::ShowControlState(GetDlgItem(m_window, id), m_model.State(id));
  }
  // Runs after the states are applied, because the tab stop belongs on the radio that is checked
  // now.
  ui_common_win32::OneTabStopPerRadioGroup(m_window);
  // Comes last, since the new states may have disabled or hidden the focused control.
  ui_common_win32::KeepFocusInDialog(m_window);
  if (outer) m_showing = false;
}

std::optional<std::string> TavrixView::ChooseFile(const FileRequest& request) {
  // An empty chooseFile counts as a cancelled dialog.
  return chooseFile ? chooseFile(m_window, request) : std::nullopt;
}

void TavrixView::FocusControl(int id) {
  // Draws first, because a control the model has just enabled cannot take the focus while its
  // window is still disabled.
  ShowModel();
  if (HWND control = GetDlgItem(m_window, id)) {
    // Unlike SetFocus, this message also updates the default button, and Handle answers it by
    // scrolling the control into view.
    SendMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  }
}

// Only one cursor is remembered, so calls come in pairs and do not nest: a second true would save
// the wait cursor as the one to restore.
void TavrixView::ShowBusy(bool busy) {
  if (busy) {
    m_restoreCursor = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
  } else {
    SetCursor(m_restoreCursor);
  }
}

void TavrixView::Note(const std::string& line) {
  std::fprintf(stderr, "tavrix: %s\n", line.c_str());
}

}  // namespace tavrix_win32
