#include "ui_common_win32/device_notifications.h"

// The device and HID headers need the types <windows.h> declares: keep this order. The HID
// header declares C functions without saying so.
// clang-format off
#include <windows.h>
#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include <utility>

namespace ui_common_win32 {

namespace {

GUID HidInterfaceClass() {
  GUID guid;
  HidD_GetHidGuid(&guid);
  return guid;
}

}  // namespace

bool IsHidPlug(WPARAM event, LPARAM data) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return false;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      header->dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)) {
    return false;
  }
  // Volumes and ports arrive as broadcasts to every top-level window.
  const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
  return IsEqualGUID(device->dbcc_classguid, HidInterfaceClass()) != FALSE;
}

DeviceNotifications::DeviceNotifications(HWND dialog, std::function<void()> refresh)
    : m_dialog(dialog), m_gate(*this, std::move(refresh)) {
  DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = HidInterfaceClass();
  // Without the registration the list still changes on Refresh: nothing to report.
  m_registration = RegisterDeviceNotificationW(dialog, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

DeviceNotifications::~DeviceNotifications() {
  if (m_registration != nullptr) UnregisterDeviceNotification(m_registration);
  if (IsWindow(m_dialog)) KillTimer(m_dialog, kSettleTimer);
}

bool DeviceNotifications::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // Every event of a burst restarts the wait. Other device events keep their default answer
  // (a query to remove a device is granted).
  if (message == WM_DEVICECHANGE && IsHidPlug(wParam, lParam)) {
    m_gate.Changed();
    return true;
  }
  if (message == WM_TIMER && wParam == kSettleTimer) {
    KillTimer(m_dialog, kSettleTimer);
    if (ended) ended();
    return true;
  }
  return false;
}

void DeviceNotifications::SetBusy(bool busy) {
  m_gate.SetBusy(busy);
}

void DeviceNotifications::Start(int ms) {
  SetTimer(m_dialog, kSettleTimer, ms, nullptr);
}

}  // namespace ui_common_win32
