#pragma once
// For the native dialogs' tests: a stand-in device list whose readers can be unplugged, and the
// messages Windows sends when a HID device comes or goes.

// The device and HID headers need the types <windows.h> declares: keep this order. The HID
// header declares C functions without saying so.
// clang-format off
#include <windows.h>
#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include <chrono>
#include <functional>

#include "pluggable_backend.h"

namespace ui_common_win32::testing {

using reader_sim::testing::PluggableBackend;

// The notification of an interface of class `guid` (the HID class by default).
inline DEV_BROADCAST_DEVICEINTERFACE_W InterfaceNotice(const GUID* guid = nullptr) {
  DEV_BROADCAST_DEVICEINTERFACE_W notice = {};
  notice.dbcc_size = sizeof notice;
  notice.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  if (guid != nullptr) {
    notice.dbcc_classguid = *guid;
  } else {
    HidD_GetHidGuid(&notice.dbcc_classguid);
  }
  return notice;
}

// Sends WM_DEVICECHANGE as Windows does: sent, never posted (a posted one that carries a notice
// is refused, as any message carrying a pointer).
inline void SendDeviceChange(HWND dialog, WPARAM event, const void* notice) {
  SendMessageW(dialog, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(notice));
}

// Runs the thread's messages until `done` holds (true) or `limit` passes (false).
inline bool PumpUntil(HWND dialog, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  MSG msg;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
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
