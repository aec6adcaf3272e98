/*
 * Tests how readers are found: which enumerated nodes may be listed, what ends up in the device
 * table and notes, and which device is opened for a name. Tests of the whole search fill a
 * SimBackend, run it and compare the outcome; ListableNodes and LocationFromPhysicalPath are
 * called directly with handmade data. The order in which devices are added matters, because table
 * rows and name matches are expected to follow it.
 */
#include "reader_link/discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "discovery_platform.h"
#include "reader_link/reader_frame.h"
#include "reader_sim/sim_backend.h"

namespace reader_link {
namespace {

using reader_sim::SimBackend;

// The default usage, page FF00 and usage 1, is vendor-defined, so such a device is not dropped as
// a keyboard or mouse.
HidDeviceInfo Plain(std::uint16_t vid, std::uint16_t pid, std::u16string name,
                    std::uint16_t usagePage = 0xFF00, std::uint16_t usage = 1) {
  return {"", vid, pid, std::move(name), usagePage, usage, {}, {}};
}

// A program's Refresh, with a filter of the test's own: vendor 19f5 only.
bool Vendor19F5(std::uint16_t vendorId, std::uint16_t /*productId*/) {
  return vendorId == 0x19F5;
}

// Clears the table first, so that the outcome, which is judged from the table alone, does not
// count rows of an earlier search.
Outcome Refresh(HidBackend& backend, DeviceTable& table, DiscoveryNotes* notes = nullptr) {
  table.Clear();
  DiscoverReaders(backend, table, Vendor19F5, notes);
  return FoundOutcome(table);
}

std::vector<std::string> Names(const DeviceTable& t) {
  std::vector<std::string> names;
  // Rows from `count` on are not part of the result.
  for (int i = 0; i < t.count; ++i) names.push_back(t.rows[i].productName);
  return names;
}

TEST(Discovery, ListsAcceptedOpenableDevicesInOrderAndClosesThem) {
  SimBackend sim;
  // Two of the five devices are listed: Mouse fails the vendor filter, Keyboard side has the
  // keyboard usage 01/06, and Locked refuses to open.
  sim.AddPlainDevice(Plain(0x046D, 0xC52B, u"Mouse"));
  sim.AddReader();
  sim.AddPlainDevice(Plain(0x19F5, 0x1103, u"Second"));
  sim.AddPlainDevice(Plain(0x19F5, 0x1009, u"Keyboard side", 0x01, 0x06));
  sim.AddPlainDevice(Plain(0x19F5, 0x1009, u"Locked"), FailureKind::kAccessDenied);
  DeviceTable table;
  DiscoveryNotes notes;
  EXPECT_EQ(Refresh(sim, table, &notes), Outcome::Success(kMsgFindDeviceOk));
  EXPECT_THAT(Names(table), testing::ElementsAre("Simulated Reader", "Second"));
  EXPECT_EQ(table.rows[0].kind, kKindHid);
  // Each row carries its device's serial number; a device without one leaves it empty.
  EXPECT_EQ(table.rows[0].serialNumber, "SIM1001");
  EXPECT_EQ(table.rows[1].serialNumber, "");
  // One note, for Locked: devices turned away by vendor or usage are not reported as denied. The
  // assertion also guards the index below.
  ASSERT_EQ(notes.permissionDenied.size(), 1u);
  const std::string hint = PermissionDeniedHint(notes.permissionDenied[0]);
  EXPECT_THAT(hint, testing::HasSubstr("sim:plain4"));
  discovery_testing::ExpectPlatformPermissionHint(hint);
  // The listed devices were opened during the search, and no handle may be left behind.
  EXPECT_EQ(sim.OpenHandleCount(), 0u);
}

// A node is judged by all the collections that share it: a single keyboard, keypad, mouse or
// pointer among them drops the others too, in whatever order they are listed.
TEST(Discovery, NodesCarryingAKeyboardOrMouseAreDroppedWhole) {
  auto entry = [](std::string path, std::uint16_t page, std::uint16_t usage) {
    return HidDeviceInfo{std::move(path), 0x19F5, 0x1009, u"Reader", page, usage, {}, {}};
  };
  const HidDeviceInfo keyboard = entry("/dev/hidraw0", 0x01, 0x06);
  const HidDeviceInfo consumer = entry("/dev/hidraw0", 0x0C, 0x01);
  const HidDeviceInfo vendor = entry("/dev/hidraw1", 0xFF00, 0x01);
  // Same path as `keyboard`, so its vendor-defined usage does not save it.
  const HidDeviceInfo vendorOnKeyboardNode = entry("/dev/hidraw0", 0xFF00, 0x01);
  const HidDeviceInfo keypad = entry("/dev/hidraw2", 0x01, 0x07);
  const HidDeviceInfo pointer = entry("/dev/hidraw3", 0x01, 0x01);
  const HidDeviceInfo mouse = entry("/dev/hidraw4", 0x01, 0x02);
  const std::string guid = "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  // This path and the next differ in col01/col02 and in the closing 0000/0001, but share mi_00 and
  // 8&2b8a7f1f. They must count as one interface although the paths are not equal.
  const HidDeviceInfo winKeyboard =
      entry(R"(\\?\hid#vid_19f5&pid_1009&mi_00&col01#8&2b8a7f1f&0&0000)" + guid, 0x01, 0x06);
  const HidDeviceInfo winConsumer =
      entry(R"(\\?\hid#vid_19f5&pid_1009&mi_00&col02#8&2b8a7f1f&0&0001)" + guid, 0x0C, 0x01);
  // The consumer path again in other letter case, which must still be matched to the lower-case
  // keyboard.
  const HidDeviceInfo winConsumerCaps =
      entry(R"(\\?\HID#VID_19F5&PID_1009&MI_00&Col02#8&2B8A7F1F&0&0001)" + guid, 0x0C, 0x01);
  // Interface mi_01 rather than mi_00, so the keyboard beside it must not drop it.
  const HidDeviceInfo winReader =
      entry(R"(\\?\hid#vid_19f5&pid_1009&mi_01#8&1c9d3e2a&0&0000)" + guid, 0xFF00, 0x01);
  // Two collections of one interface without a keyboard: both stay, as each has a path of its own,
  // while two entries with one and the same path are listed once.
  const HidDeviceInfo winVendor1 =
      entry(R"(\\?\hid#vid_19f5&pid_1103&col01#7&3a4b5c6d&0&0000)" + guid, 0xFF00, 0x01);
  const HidDeviceInfo winVendor2 =
      entry(R"(\\?\hid#vid_19f5&pid_1103&col02#7&3a4b5c6d&0&0001)" + guid, 0xFF00, 0x02);
  struct Case {
    const char* name;
    std::vector<HidDeviceInfo> collections;
    std::vector<std::string> listedPaths;
  };
  const Case cases[] = {
      {"keyboard alone", {keyboard}, {}},
      {"keyboard + consumer control", {keyboard, consumer}, {}},
      {"consumer control listed before the keyboard", {consumer, keyboard}, {}},
      {"vendor-defined alone", {vendor}, {"/dev/hidraw1"}},
      {"vendor-defined + keyboard on one node", {vendorOnKeyboardNode, keyboard}, {}},
      {"two nodes of one device", {keyboard, consumer, vendor}, {"/dev/hidraw1"}},
      {"keypad, pointer, mouse", {keypad, pointer, mouse, vendor}, {"/dev/hidraw1"}},
      {"one node, two vendor collections", {vendor, vendor}, {"/dev/hidraw1"}},
      // Windows lists every top-level collection as an interface of its own.
      {"Windows: a keyboard's consumer control", {winConsumer, winKeyboard}, {}},
      {"Windows: the same in capitals", {winConsumerCaps, winKeyboard}, {}},
      {"Windows: the reader's own interface beside its keyboard",
       {winKeyboard, winConsumer, winReader},
       {winReader.path}},
      {"Windows: two vendor collections of one interface",
       {winVendor1, winVendor2},
       {winVendor1.path, winVendor2.path}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> paths;
    // Paths are compared in order, so a reordered list fails as well.
    for (const auto& node : ListableNodes(c.collections)) paths.push_back(node.path);
    EXPECT_EQ(paths, c.listedPaths) << c.name;
  }
}

// Cutting "/input" and its number gives the interfaces of one device the same location. The cut is
// made once, at the end: "a/input1/input2" keeps its "/input1".
TEST(Discovery, LocationIsThePhysicalPathWithoutItsInterface) {
  const std::pair<std::string, std::string> cases[] = {
      {"usb-dummy_hcd.0-1/input1", "usb-dummy_hcd.0-1"},
      {"usb-0000:00:14.0-2.3/input0", "usb-0000:00:14.0-2.3"},
      {"usb-0000:00:14.0-2/input12", "usb-0000:00:14.0-2"},
      {"", ""},
      {"uhid-reader-7", "uhid-reader-7"},  // what a uhid device's creator set
      {"bay/input", "bay/input"},          // no interface number: not an interface part
      {"bay/inputA", "bay/inputA"},
      {"a/input1/b", "a/input1/b"},  // only a trailing part goes
      {"a/input1/input2", "a/input1"},
  };
  for (const auto& [phys, location] : cases) {
    EXPECT_EQ(LocationFromPhysicalPath(phys), location) << phys;
  }
}

TEST(Discovery, NoReaderAndTableLimit) {
  SimBackend empty;
  DeviceTable table;
  // A row left from before, which must be gone even when the search finds nothing.
  table.Add(kKindHid, "stale");
  EXPECT_EQ(Refresh(empty, table), Outcome::Failure(FailureKind::kNoReader, kMsgNoDevice));
  EXPECT_EQ(table.count, 0);

  SimBackend many;
  // The names run from "Ra" to "Rq", one device more than the table holds. They differ so that the
  // last row shows which were kept: row 15 is 'a' + 15, "Rp", and "Rq" is left out without turning
  // the outcome into a failure.
  for (int i = 0; i < 17; ++i) {
    many.AddPlainDevice(Plain(0x19F5, 0x1009, u"R" + std::u16string(1, char16_t(u'a' + i))));
  }
  EXPECT_EQ(Refresh(many, table), Outcome::Success(kMsgFindDeviceOk));
  EXPECT_EQ(table.count, 16);
  EXPECT_EQ(table.rows[15].productName, "Rp");
}

TEST(OpenReaderByName, FirstMatchInEnumerationOrderWithoutIdFilter) {
  SimBackend sim;
  // Vendor 0001 fails the filter of Refresh, so the table below has two rows although three
  // devices bear the name. Opening by name applies no such filter and takes this one, added first.
  sim.AddPlainDevice(Plain(0x0001, 0x0002, u"Simulated Reader"));  // not a reader at all
  sim.AddReader();
  sim.AddReader();
  DeviceTable table;
  Refresh(sim, table);
  EXPECT_THAT(Names(table), testing::ElementsAre("Simulated Reader", "Simulated Reader"));

  auto device = OpenReaderByName(sim, "Simulated Reader").device;
  ASSERT_TRUE(device);
  // The plain device answers all zeros: proof it was the one opened.
  Report response{};
  EXPECT_FALSE(SendNamedCommand(*device, cmd::kReadParameters, {}, &response));
  EXPECT_EQ(response[4], 0x00);
  // Letter case counts in a name, so this one finds nothing.
  const auto none = OpenReaderByName(sim, "simulated reader");
  EXPECT_EQ(none.device, nullptr);
  EXPECT_EQ(none.kind, FailureKind::kNoReader);
  EXPECT_EQ(none.reason, "No such device");
}

TEST(OpenReaderByName, SkipsASameNamedDeviceThatCannotBeOpened) {
  SimBackend sim;
  // Added before the reader, so the second search meets the refusal first and has to go on past
  // it.
  sim.AddPlainDevice(Plain(0x19F5, 0x1009, u"Simulated Reader"), FailureKind::kAccessDenied);
  // Alone, its refusal is what the search ends with.
  const auto refused = OpenReaderByName(sim, "Simulated Reader");
  // The refusal is reported rather than kNoReader, so a caller can tell a locked device from a
  // missing one.
  EXPECT_EQ(refused.kind, FailureKind::kAccessDenied);
  EXPECT_EQ(refused.reason, "Permission denied");
  sim.AddReader();
  auto device = OpenReaderByName(sim, "Simulated Reader").device;
  ASSERT_TRUE(device);
  // A plain device fails this command, as the test above shows, so success means the simulated
  // reader answered.
  EXPECT_TRUE(SendNamedCommand(*device, cmd::kReadParameters, {})) << "the reader was opened";
}

}  // namespace
}  // namespace reader_link
