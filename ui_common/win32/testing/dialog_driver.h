#pragma once
// For the native dialogs' tests: a dialog driven as a user's clicks, keys and choices arrive,
// its messages run, and what its controls show read back.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "ui_common_win32/control_view.h"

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

}  // namespace ui_common_win32::testing
