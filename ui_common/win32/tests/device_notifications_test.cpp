// Which device messages make a reader list look again: a HID interface arriving or going, and
// nothing else Windows broadcasts to every window.
#include "ui_common_win32/device_notifications.h"

#include <gtest/gtest.h>

#include "plug_messages.h"

namespace ui_common_win32 {
namespace {

TEST(IsHidPlugTest, OnlyAHidInterfaceArrivingOrGoing) {
  // A volume's interface class: a USB stick plugged in beside the reader.
  const GUID volume = {
      0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
  const DEV_BROADCAST_DEVICEINTERFACE_W hid = testing::InterfaceNotice();
  const DEV_BROADCAST_DEVICEINTERFACE_W other = testing::InterfaceNotice(&volume);
  DEV_BROADCAST_DEVICEINTERFACE_W truncated = hid;
  truncated.dbcc_size = sizeof(DEV_BROADCAST_HDR);
  DEV_BROADCAST_VOLUME drive = {};
  drive.dbcv_size = sizeof drive;
  drive.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  drive.dbcv_unitmask = 1u << 4;

  struct Case {
    const char* name;
    WPARAM event;
    const void* data;
    bool plug;
  };
  const Case cases[] = {
      {"a HID interface arrives", DBT_DEVICEARRIVAL, &hid, true},
      {"a HID interface is gone", DBT_DEVICEREMOVECOMPLETE, &hid, true},
      {"a HID interface may go: not yet", DBT_DEVICEQUERYREMOVE, &hid, false},
      {"another class arrives", DBT_DEVICEARRIVAL, &other, false},
      {"a drive letter arrives", DBT_DEVICEARRIVAL, &drive, false},
      {"a notice too short for its type", DBT_DEVICEARRIVAL, &truncated, false},
      {"the device tree changed, no notice", DBT_DEVNODES_CHANGED, nullptr, false},
      {"an arrival without a notice", DBT_DEVICEARRIVAL, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHidPlug(c.event, reinterpret_cast<LPARAM>(c.data)), c.plug) << c.name;
  }
}

}  // namespace
}  // namespace ui_common_win32
