#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "reader_link/device_table.h"
#include "ui_common/plug_gate.h"
// SameReader, SameList, KeptSelection: the rules the lists follow.
#include "ui_common/reader_rows.h"

namespace ui_common {

// Tells when a HID device was added or removed; nothing about which.
class DeviceMonitor : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void Changed();
};

// The platform's monitor (udev's hidraw events on Linux); elsewhere one that never reports, so
// the lists change on Refresh only.
std::unique_ptr<DeviceMonitor> MakeSystemDeviceMonitor();

// The settle wait on a Qt timer.
class QtSettleTimer final : public SettleTimer {
 public:
  QtSettleTimer();
  void Start(int ms) override;

 private:
  QTimer m_timer;
};

// Runs `refresh` once a burst of device changes has settled, and only while no action runs: a
// change during one is applied when it ends. `timer` is a Qt timer unless a test gives its own.
class PlugFollower : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSettleMs = PlugGate::kSettleMs;
  PlugFollower(DeviceMonitor& monitor, std::function<void()> refresh,
               std::unique_ptr<SettleTimer> timer = nullptr, QObject* parent = nullptr);
  void SetBusy(bool busy);

 private:
  std::unique_ptr<SettleTimer> m_timer;
  PlugGate m_gate;
};

}  // namespace ui_common
