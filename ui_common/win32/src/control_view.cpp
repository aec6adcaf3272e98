/*
 * Carries window model state into Win32 controls and runs the dialogs around them, turning UTF-8
 * into UTF-16 on the way in and back on the way out. ShowControlState writes only what differs
 * from the control. DialogView keeps its object's address in the window's DWLP_USER slot, set at
 * WM_INITDIALOG, and every later message goes through it to Handle. The modal boxes run the
 * system's own loop, while PumpDialogMessages runs one that ends on a condition.
 */
#include "ui_common_win32/control_view.h"

#include <commctrl.h>

#include <cstdio>
#include <vector>

#include "reader_link/native_text.h"
#include "ui_common_win32/window_menu.h"

namespace ui_common_win32 {

// The first call measures and the second fills. The size is passed explicitly, so no terminator is
// counted and an embedded NUL survives: the two bytes of "é" give a length of 1. Empty text
// returns early because the conversion rejects a length of zero.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

namespace {

// The buffer has one character more than the reported length for the terminator GetWindowTextW
// writes. The reported length may exceed the real one, so the result is cut to what was copied.
std::wstring WideWindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::vector<std::wstring> ComboItems(HWND box) {
  std::vector<std::wstring> items;
  const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // A failed length query is negative and counts as zero, which yields an empty item and keeps
    // the indexes in step.
    const LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring item(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, L'\0');
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
    items.push_back(std::move(item));
  }
  return items;
}

// Setting an edit's text again would throw away its caret and selection, so equal text is left
// alone.
void SetTextIfOther(HWND control, const std::wstring& text) {
  if (WideWindowText(control) != text) SetWindowTextW(control, text.c_str());
}

}  // namespace

std::string WindowText(HWND window) {
  return Narrow(WideWindowText(window));
}

// Every property is read back before it is written, so calling this again with an unchanged state
// disturbs neither the caret nor an open selection. A null control is skipped. The window class
// decides which parts of the state apply.
void ShowControlState(HWND control, const ui_common::ControlState& state) {
  if (control == nullptr) return;
  if ((IsWindowEnabled(control) != FALSE) != state.enabled) EnableWindow(control, state.enabled);
  // The control's own flag: before the dialog first shows, every control reads as invisible.
  const bool shown = (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
  // SW_SHOWNA shows the control without activating it.
  if (shown != state.visible) ShowWindow(control, state.visible ? SW_SHOWNA : SW_HIDE);
  const std::wstring kind = ClassName(control);
  const std::wstring text = Widen(state.text);
  if (_wcsicmp(kind.c_str(), L"ComboBox") == 0) {
    std::vector<std::wstring> items;
    for (const std::string& item : state.items) items.push_back(Widen(item));
    // One differing item rebuilds the whole list. The reset also drops the selection, so the
    // selection is compared only afterwards: with item 1 selected before, the box now reports -1
    // and gets its 1 back.
    if (ComboItems(control) != items) {
      SendMessageW(control, CB_RESETCONTENT, 0, 0);
      for (const std::wstring& item : items)
        SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    if (SendMessageW(control, CB_GETCURSEL, 0, 0) != state.selected)
      SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(state.selected), 0);
    // Comes last because choosing an item also replaces the text in the box's edit field.
    SetTextIfOther(control, text);
  } else if (_wcsicmp(kind.c_str(), PROGRESS_CLASSW) == 0) {
    // FALSE asks for the upper limit. The range goes before the position, which the bar clamps to
    // it: moving to 150 of 200 while the limit is still 100 would stop at 100.
    if (SendMessageW(control, PBM_GETRANGE, FALSE, 0) != state.maximum)
      SendMessageW(control, PBM_SETRANGE32, 0, state.maximum);
    if (SendMessageW(control, PBM_GETPOS, 0, 0) != state.position)
      SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(state.position), 0);
  } else if (_wcsicmp(kind.c_str(), L"Button") == 0) {
    // The button type is a number in the low style bits, not a set of flags, so it is masked out
    // and compared for equality.
    const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    const bool checkable = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX ||
                           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
                           type == BS_3STATE || type == BS_AUTO3STATE;
    if (checkable) {
      const WPARAM check = state.checked ? BST_CHECKED : BST_UNCHECKED;
      if (static_cast<WPARAM>(SendMessageW(control, BM_GETCHECK, 0, 0)) != check)
        SendMessageW(control, BM_SETCHECK, check, 0);
    }
    // A button's caption is its own; the model names only edit and list texts.
  } else {
    SetTextIfOther(control, text);
  }
}

namespace {

// Lives on ShowTextDialog's stack, which is enough because the modal call returns only after the
// box is gone. A copyId of 0 means the box has no copy button.
struct TextDialog {
  int textId;
  int copyId;
  std::wstring text;
};

// OK or Cancel (the Escape key, the close box) ends a modal box.
bool EndsOnOkOrCancel(HWND window, WPARAM wParam) {
  if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return false;
  EndDialog(window, LOWORD(wParam));
  return true;
}

INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Hands the window to the caller while the modal call is still blocking it; a null address
      // means nobody asked.
      if (lParam != 0) *reinterpret_cast<HWND*>(lParam) = window;
      return TRUE;
    case WM_COMMAND:
      return EndsOnOkOrCancel(window, wParam) ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK TextDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* dialog = reinterpret_cast<const TextDialog*>(lParam);
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      SetDlgItemTextW(window, dialog->textId, dialog->text.c_str());
      // The focus on OK: in the text box all of it would show selected.
      SetFocus(GetDlgItem(window, IDOK));
      // FALSE keeps the dialog manager from moving the focus set just above.
      return FALSE;
    }
    case WM_COMMAND: {
      const auto* dialog =
          reinterpret_cast<const TextDialog*>(GetWindowLongPtrW(window, DWLP_USER));
      if (dialog != nullptr && dialog->copyId != 0 && LOWORD(wParam) == dialog->copyId) {
        // The whole report, selected so that the user sees what went to the clipboard.
        HWND box = GetDlgItem(window, dialog->textId);
        SendMessageW(box, EM_SETSEL, 0, -1);
        SendMessageW(box, WM_COPY, 0, 0);
        return TRUE;
      }
      return EndsOnOkOrCancel(window, wParam) ? TRUE : FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// Attaching fails when the parent process has no console, and then the output streams stay as they
// were.
void UseParentConsole() {
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
    reader_link::UseUtf8Console();
  }
}

DialogView::~DialogView() {
  if (m_window != nullptr && IsWindow(m_window)) {
    // Destroying the window still sends it messages. With the slot cleared, DialogProc answers
    // them itself and does not call into an object that is being destroyed.
    SetWindowLongPtrW(m_window, DWLP_USER, 0);
    DestroyWindow(m_window);
  }
}

HWND DialogView::CreateFromTemplate(HINSTANCE instance, int templateId) {
  return CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId), nullptr, &DialogProc,
                            reinterpret_cast<LPARAM>(this));
}

// Messages that arrive before WM_INITDIALOG find an empty slot and get the default answer. The
// window handle is stored before OnInitDialog runs, so that method can already use it.
INT_PTR CALLBACK DialogView::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* view = reinterpret_cast<DialogView*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    view->m_window = window;
    view->OnInitDialog();
    return TRUE;
  }
  auto* view = reinterpret_cast<DialogView*>(GetWindowLongPtrW(window, DWLP_USER));
  return view != nullptr ? view->Handle(message, wParam, lParam) : FALSE;
}

// The icons are loaded unshared, so they belong to this object; the window only borrows them, and
// they have to last as long as it shows them.
DialogIcons::~DialogIcons() {
  if (m_big != nullptr) DestroyIcon(m_big);
  if (m_small != nullptr) DestroyIcon(m_small);
}

// Each size is loaded once, at the system's metrics for it, and a later call sends the same
// handles again.
void DialogIcons::Show(HINSTANCE instance, HWND window, int iconId) {
  const auto load = [instance, iconId](int width, int height) {
    return static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON, width, height, 0));
  };
  if (m_big == nullptr) m_big = load(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  if (m_small == nullptr) {
    m_small = load(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  }
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_big));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_small));
}

// Without the string neither the separator nor the entry is added, so the menu never ends in a
// bare line.
void AppendAboutEntry(HINSTANCE instance, HMENU menu, int aboutStringId, UINT aboutCommand) {
  wchar_t about[64] = {};
  if (menu == nullptr || LoadStringW(instance, static_cast<UINT>(aboutStringId), about, 64) <= 0) {
    return;
  }
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, aboutCommand, about);
}

// A combo box reports -1 when nothing is selected, which gives an empty string here.
std::string ItemText(HWND box, int selected) {
  if (selected < 0) return {};
  const LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(selected),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return Narrow(text);
}

void ShowAboutDialog(HINSTANCE instance, HWND owner, int templateId, HWND* shown) {
  DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), owner, &AboutProc,
                  reinterpret_cast<LPARAM>(shown));
  // The box is closed by now, so the caller's handle must not keep naming it.
  if (shown != nullptr) *shown = nullptr;
}

// Returns the chosen command, or 0 when the menu is dismissed; the window gets no WM_COMMAND for
// it, so the caller has to run the command. Coordinates of (-1, -1) are how WM_CONTEXTMENU marks a
// request from the keyboard.
UINT TrackContextMenu(HINSTANCE instance, HWND window, int x, int y,
                      const std::vector<MenuEntry>& entries, int aboutStringId, UINT aboutCommand) {
  HMENU menu = CreatePopupMenu();
  for (const MenuEntry& entry : entries) {
    AppendMenuW(menu, MF_STRING, entry.command, entry.text.c_str());
  }
  AppendAboutEntry(instance, menu, aboutStringId, aboutCommand);
  UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY;
  TPMPARAMS keep = {sizeof keep, {}};
  const bool fromKeyboard = x == -1 && y == -1;
  if (fromKeyboard) {
    // From the keyboard: below the focused control (above it when the screen ends), leaving
    // the control itself in sight.
    keep.rcExclude = KeyboardMenuAnchor(window);
    // A focused control spanning (100, 200) to (300, 224) opens the menu at (100, 224).
    // TPM_VERTICAL makes the system favour that vertical placement when it has to move the menu
    // off the excluded rectangle.
    x = keep.rcExclude.left;
    y = keep.rcExclude.bottom;
    flags |= TPM_VERTICAL;
  }
  const UINT command = static_cast<UINT>(
      TrackPopupMenuEx(menu, flags, x, y, window, fromKeyboard ? &keep : nullptr));
  DestroyMenu(menu);
  return command;
}

void ShowTextDialog(HINSTANCE instance, HWND owner, int templateId, int textId,
                    const std::string& text, int copyId) {
  // A dialog text box breaks lines only at CR LF.
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines.push_back('\r');
    lines.push_back(c);
  }
  TextDialog dialog{textId, copyId, Widen(lines)};
  DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), owner, &TextDialogProc,
                  reinterpret_cast<LPARAM>(&dialog));
}

// Returns true once `done` holds and false when the program is quitting or the queue fails. `done`
// is tested only between messages, so a change made elsewhere needs a message to wake the loop.
bool PumpDialogMessages(HWND dialog, const std::function<bool()>& done,
                        const std::function<bool(const MSG&)>& shortcut) {
  MSG msg;
  while (!done()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The quit message is posted again because this loop has consumed it and an outer loop needs
      // it to end too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (got < 0) return false;
    // Shortcuts come before IsDialogMessageW, which would otherwise swallow keys such as Tab,
    // Enter and Escape.
    if (shortcut && shortcut(msg)) continue;
    if (MenuKeyOpensContextMenu(msg)) continue;
    if (dialog != nullptr && IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

}  // namespace ui_common_win32
