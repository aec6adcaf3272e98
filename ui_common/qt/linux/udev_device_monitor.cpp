/*
 * Turns udev's hidraw events into the Changed signal on the Qt event loop. The constructor opens a
 * netlink monitor and watches its socket; when the socket is readable, Receive empties it and
 * signals at most once. If a setup step fails, the object stays usable but never reports.
 */
#include <libudev.h>

#include <QSocketNotifier>

#include "ui_common/plug_follower.h"

namespace ui_common {
namespace {

// udev's hidraw add and remove events, read when the monitor's socket has one: no thread, no
// polling.
class UdevDeviceMonitor final : public DeviceMonitor {
 public:
  UdevDeviceMonitor() : m_udev(udev_new()) {
    if (m_udev == nullptr) return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (m_monitor == nullptr) return;
    // The filter is set before receiving starts, so events of other subsystems are not queued.
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr);
    if (udev_monitor_enable_receiving(m_monitor) < 0) return;
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevDeviceMonitor::Receive);
  }
  ~UdevDeviceMonitor() override {
    // The notifier goes first because it watches the socket that releasing the monitor closes.
    delete m_notifier;
    if (m_monitor != nullptr) udev_monitor_unref(m_monitor);
    if (m_udev != nullptr) udev_unref(m_udev);
  }
  UdevDeviceMonitor(const UdevDeviceMonitor&) = delete;
  UdevDeviceMonitor& operator=(const UdevDeviceMonitor&) = delete;

 private:
  void Receive() {
    bool changed = false;
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
      const char* action = udev_device_get_action(device);
      if (action != nullptr &&
          (std::string_view(action) == "add" || std::string_view(action) == "remove")) {
        changed = true;
      }
      // The action string belongs to the device, so the device is released after the comparison.
      udev_device_unref(device);
    }
    if (changed) emit Changed();
  }

  udev* m_udev = nullptr;
  udev_monitor* m_monitor = nullptr;
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace

std::unique_ptr<DeviceMonitor> MakeSystemDeviceMonitor() {
  return std::make_unique<UdevDeviceMonitor>();
}

}  // namespace ui_common
