#pragma once
// For the native dialogs' tests: a stand-in device list whose readers can be unplugged, and the
// messages Windows sends when a HID device comes or goes (sent, then run with the helpers of
// dialog_driver.h).

// The device and HID headers need the types <windows.h> declares: keep this order. The HID
// header declares C functions without saying so.
// clang-format off
#include <windows.h>
#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}
// clang-format on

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

}  // namespace ui_common_win32::testing
