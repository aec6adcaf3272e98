#pragma once
// For the native dialogs' tests: a dialog driven as a user's clicks, keys and choices arrive,
// its messages run, and what its controls show (and which menu a key opens) read back.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ui_common_win32/control_view.h"
#include "ui_common_win32/window_menu.h"

namespace ui_common_win32::testing {

// The text control `id` of `dialog` shows.
inline std::string ControlText(HWND dialog, int id) {
  return WindowText(GetDlgItem(dialog, id));
}

// A click on button `id`, as the mouse gives it.
inline void Click(HWND dialog, int id) {
  SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Item `item` of combo box `id` chosen: the selection moves, then the dialog hears of it as it
// does when the user chooses.
inline void SelectItem(HWND dialog, int id, int item) {
  HWND box = GetDlgItem(dialog, id);
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

// How many items combo box `id` lists, and which one is selected (-1: none).
inline int ItemCount(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0));
}
inline int SelectedItem(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

// The text on the clipboard, as UTF-8; empty when there is none.
inline std::string ClipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = Narrow(wide);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// Control `id`'s place in the client area of `window`.
inline RECT PlaceOf(HWND window, int id) {
  RECT rect = {};
  GetWindowRect(GetDlgItem(window, id), &rect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// A key as the keyboard sends it to the focused control, through the dialog manager; what it
// posts is left waiting.
inline void SendKey(HWND dialog, WPARAM key) {
  for (const UINT message : {WM_KEYDOWN, WM_KEYUP}) {
    MSG msg = {GetFocus(), message, key, 0, 0, {}};
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// Shift held down, or let go, as the dialog manager reads it for the next key.
inline void HoldShift(bool down) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

// Runs the thread's messages that are waiting now.
inline void PumpWaiting(HWND dialog) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Runs the thread's messages until `done` holds (true) or `limit` passes (false).
inline bool PumpUntil(HWND dialog, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    PumpWaiting(dialog);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Runs the thread's messages for `time`: long enough for a settle that should not refresh.
inline void PumpFor(HWND dialog, std::chrono::milliseconds time) {
  PumpUntil(
      dialog, [] { return false; }, time);
}

// The popup menu a key opened: caught from inside the menu's own loop, which runs timers, and
// closed there.
struct ShownMenu {
  bool seen = false;
  RECT place = {};  // screen coordinates
  int items = 0;
};

inline ShownMenu& CaughtMenu() {
  static ShownMenu menu;
  return menu;
}

inline void CALLBACK CatchMenu(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND popup = FindWindowW(L"#32768", nullptr);
  if (popup == nullptr || !IsWindowVisible(popup)) return;
  KillTimer(nullptr, timer);
  ShownMenu& caught = CaughtMenu();
  caught.seen = true;
  GetWindowRect(popup, &caught.place);
  auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
  caught.items = menu != nullptr ? GetMenuItemCount(menu) : -1;
  EndMenu();
}

// Presses `key` (with Shift, with Alt) on the focused control as the window's message loop
// hands it on, and tells which menu opened. Shift+F10 and Alt+Space open on the press of a
// system key (the release would enter the menu bar); the Menu key on its release.
inline ShownMenu MenuOpenedBy(HWND dialog, WPARAM key, bool shift, bool alt = false) {
  CaughtMenu() = {};
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &CatchMenu);
  HoldShift(shift);
  const bool system = key == VK_F10 || alt;
  const std::vector<UINT> messages =
      system ? std::vector<UINT>{WM_SYSKEYDOWN} : std::vector<UINT>{WM_KEYDOWN, WM_KEYUP};
  for (const UINT message : messages) {
    MSG msg = {GetFocus(), message, key, alt ? LPARAM{1} << 29 : 0, 0, {}};
    if (MenuKeyOpensContextMenu(msg)) continue;
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  PumpWaiting(dialog);
  HoldShift(false);
  KillTimer(nullptr, timer);
  return CaughtMenu();
}

}  // namespace ui_common_win32::testing
