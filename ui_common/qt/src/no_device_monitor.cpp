#include "ui_common/plug_follower.h"

namespace ui_common {

// A platform without a monitor here (the Windows one would register for the HID interface
// class's arrival and removal notices): the lists change on Refresh only.
std::unique_ptr<DeviceMonitor> MakeSystemDeviceMonitor() {
  return std::make_unique<DeviceMonitor>();
}

}  // namespace ui_common
