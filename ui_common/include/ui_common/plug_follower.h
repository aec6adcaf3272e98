#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "reader_link/device_table.h"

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

// Runs `refresh` once a burst of device changes has settled, and only while no action runs: a
// change during one is applied when it ends.
class PlugFollower : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSettleMs = 300;
  PlugFollower(DeviceMonitor& monitor, std::function<void()> refresh, QObject* parent = nullptr);
  void SetBusy(bool busy);

 private:
  void Settled();
  std::function<void()> m_refresh;
  QTimer m_settle;
  bool m_busy = false;
  bool m_pending = false;
};

// Whether two rows name the same reader: the same kind, name and location.
bool SameReader(const reader_link::ReaderEntry& a, const reader_link::ReaderEntry& b);
// Whether a fresh discovery lists the same readers in the same order.
bool SameList(const reader_link::DeviceTable& before, const reader_link::DeviceTable& after);
// The row to select after the list changed: the reader chosen before, wherever its row is now,
// when it has a location; without one, the same row when it still holds the same reader;
// otherwise row 0; -1 when the list is empty.
int KeptSelection(const reader_link::DeviceTable& before, int selected,
                  const reader_link::DeviceTable& after);

}  // namespace ui_common
