#pragma once

#include <windows.h>

#include <functional>

#include "ui_common/plug_gate.h"

namespace ui_common_win32 {

// Follows HID devices being plugged in and out for one dialog: asks Windows for the arrivals
// and removals of HID interfaces, waits for a burst of them to settle (a timer on the dialog),
// then runs `refresh`, or once the action holding it back has ended. The dialog passes its
// messages to Handle.
class DeviceNotifications final : private ui_common::SettleTimer {
 public:
  // The dialog's timer that waits for a burst to settle.
  static constexpr UINT_PTR kSettleTimer = 0x7B36;

  DeviceNotifications(HWND dialog, std::function<void()> refresh);
  ~DeviceNotifications() override;
  DeviceNotifications(const DeviceNotifications&) = delete;
  DeviceNotifications& operator=(const DeviceNotifications&) = delete;

  // A HID plug's WM_DEVICECHANGE and the settle timer's WM_TIMER; true when the message was one
  // of these.
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // While busy, a settled change waits; it is applied when busy ends.
  void SetBusy(bool busy);

 private:
  // The settle wait on the dialog's timer.
  void Start(int ms) override;

  HWND m_dialog;
  HDEVNOTIFY m_registration = nullptr;
  ui_common::PlugGate m_gate;
};

// Whether a WM_DEVICECHANGE message tells of a HID interface arriving or going.
bool IsHidPlug(WPARAM event, LPARAM data);

}  // namespace ui_common_win32
