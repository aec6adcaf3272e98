// Windows' raw keyboard records as the reader's keyboard and others send them, decoded into
// the text the reader meant; the keyboards' interface paths matched against a listed reader.
#include "key_watch/raw_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace key_watch {
namespace {

// A device interface path: ids, interface number, instance and interface class. This one and the
// next share the interface number and the class, so only ids and instance tell the two keyboards
// apart.
const std::string kReaderKeyboard =
    "\\\\?\\HID#VID_19F5&PID_1009&MI_00#7&2a8c1e3f&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91e6bf6}";
const std::string kOtherKeyboard =
    "\\\\?\\HID#VID_046D&PID_C31C&MI_00#7&11aa22bb&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91e6bf6}";

// One RAWINPUT record: which keyboard sent it and its key fields.
struct Record {
  std::string device;
  RawKey key;
};

// A key going down is simply a record without kRawKeyBreak. The virtual key stays 0, which leaves
// the scan code alone to name the key.
Record Make(std::uint16_t scan, const std::string& device = kReaderKeyboard) {
  return {device, {scan, 0, 0}};
}
Record Break(std::uint16_t scan, const std::string& device = kReaderKeyboard) {
  return {device, {scan, kRawKeyBreak, 0}};
}
// E0 tells apart two keys that share a scan code: 0x1C is the main Enter without it and the
// keypad's Enter with it.
Record MakeE0(std::uint16_t scan) {
  return {kReaderKeyboard, {scan, kRawKeyE0, 0}};
}
Record BreakE0(std::uint16_t scan) {
  return {kReaderKeyboard, {scan, kRawKeyE0 | kRawKeyBreak, 0}};
}
// Scan code 0 means the record has none, and the key is then found by its virtual key.
Record MakeVk(std::uint16_t vk) {
  return {kReaderKeyboard, {0, 0, vk}};
}
Record BreakVk(std::uint16_t vk) {
  return {kReaderKeyboard, {0, kRawKeyBreak, vk}};
}

// The records through the feed that watches the reader's keyboard, then the decoder.
std::string TextOf(const std::vector<Record>& records) {
  // The feed keeps state between records, as does the tracker, so both are made once for a whole
  // list and not for each record.
  RawKeyFeed feed({kReaderKeyboard});
  PressTracker tracker;
  std::vector<KeyPress> presses;
  Micros time{0};
  for (const auto& record : records) {
    // Moves on for records that yield no event too, such as another keyboard's.
    time += Micros(1600);
    // Two steps may drop a record. The feed gives nothing for other devices and for keys without a
    // code; the tracker turns presses into typed keys, keeps Shift as state and passes over
    // releases and repeats.
    if (const auto event = feed.Take(record.device, record.key, time)) {
      if (const auto press = tracker.Take(*event)) presses.push_back(*press);
    }
  }
  return MeantText(presses);
}

// Scan codes, not input codes, though the plain ones have equal numbers: 0x02 is also input code
// 2, the digit 1. With E0 they part ways.
constexpr std::uint16_t k1 = 0x02;
constexpr std::uint16_t k2 = 0x03;
constexpr std::uint16_t kA = 0x1E;
constexpr std::uint16_t kB = 0x30;
constexpr std::uint16_t kX = 0x2D;
constexpr std::uint16_t kEnter = 0x1C;
constexpr std::uint16_t kTab = 0x0F;
constexpr std::uint16_t kSpace = 0x39;
constexpr std::uint16_t kLeftShift = 0x2A;
constexpr std::uint16_t kRightShift = 0x36;
// Insert when sent with E0; the same number without it is the keypad's 0.
constexpr std::uint16_t kInsert = 0x52;

TEST(RawInput, RecordsDecodeIntoTheTextTheReaderMeant) {
  struct Case {
    const char* what;
    std::vector<Record> records;
    std::string text;
  };
  // Two rows traced. Insert arrives as E0 0x52 and becomes input code 110, which types no
  // character and so shows as <key 110>. In the row without scan codes, 0xA0 is the left Shift and
  // 0x0D is Enter, so A, then 7 under Shift, then Enter read a&<Enter>.
  const std::vector<Case> cases{
      {"digits and the keypad's Enter (E0)",
       {Make(k1), Break(k1), Make(k2), Break(k2), MakeE0(kEnter), BreakE0(kEnter)},
       "12<Enter>"},
      {"the main Enter, Tab and Space",
       {Make(kEnter), Break(kEnter), Make(kTab), Break(kTab), Make(kSpace), Break(kSpace)},
       "<Enter><Tab><Space>"},
      {"Shift held over one letter only",
       {Make(kLeftShift), Make(kA), Break(kA), Break(kLeftShift), Make(kB), Break(kB)},
       "Ab"},
      {"the right Shift", {Make(kRightShift), Make(k1), Break(k1), Break(kRightShift)}, "!"},
      {"another keyboard's keys between the reader's are not the reader's",
       {Make(k1), Make(kX, kOtherKeyboard), Break(kX, kOtherKeyboard), Break(k1), Make(k2),
        Break(k2)},
       "12"},
      {"Shift held on another keyboard does not shift the reader's keys",
       {Make(kLeftShift, kOtherKeyboard), Make(k1), Break(k1), Break(kLeftShift, kOtherKeyboard)},
       "1"},
      {"the extra Shift of an E0 key is no Shift",
       {MakeE0(kLeftShift), Make(k1), Break(k1), BreakE0(kLeftShift)},
       "1"},
      {"an extended key that types nothing still shows",
       {MakeE0(kLeftShift), MakeE0(kInsert), BreakE0(kInsert), BreakE0(kLeftShift)},
       "<key 110>"},
      {"a key held down repeats its make: one key",
       {Make(k1), Make(k1), Make(k1), Break(k1), Make(k1), Break(k1)},
       "11"},
      {"records without a scan code by their virtual key",
       {MakeVk('A'), BreakVk('A'), MakeVk(0xA0), MakeVk('7'), BreakVk('7'), BreakVk(0xA0),
        MakeVk(0x0D), BreakVk(0x0D)},
       "a&<Enter>"},
      {"Pause (E1) and an overrun's record type nothing",
       {{kReaderKeyboard, {0x1D, kRawKeyE1, 0x13}},
        {kReaderKeyboard, {0xFF, 0, 0xFF}},
        Make(k1),
        Break(k1)},
       "1"},
      {"the device's path in other letter case is the same device",
       {Make(k1,
             "\\\\?\\hid#vid_19f5&pid_1009&mi_00#7&2A8C1E3F&0&0000#"
             "{884B96C3-56EF-11D1-BC8C-00A0C91E6BF6}"),
        Break(k1)},
       "1"},
  };
  // In the row of the held key, three makes before the first break count as one press and the make
  // after the break as a second, hence 11.
  for (const auto& c : cases) EXPECT_EQ(TextOf(c.records), c.text) << c.what;
}

TEST(RawInput, EventsCarryTheirTimesAndActions) {
  RawKeyFeed feed({kReaderKeyboard});
  const auto press = feed.Take(kReaderKeyboard, {k1, 0, 0}, Micros(5000));
  ASSERT_TRUE(press);
  EXPECT_EQ(*press, (KeyEvent{2, KeyAction::kPress, Micros(5000)}));
  // A second make with no break between is a repeat, so the feed remembers which keys are down.
  // The order of these calls matters: the break below ends the press that began above.
  EXPECT_EQ(feed.Take(kReaderKeyboard, {k1, 0, 0}, Micros(6000))->action, KeyAction::kRepeat);
  EXPECT_EQ(*feed.Take(kReaderKeyboard, {k1, kRawKeyBreak, 0}, Micros(7000)),
            (KeyEvent{2, KeyAction::kRelease, Micros(7000)}));
  EXPECT_FALSE(feed.Take(kOtherKeyboard, {k1, 0, 0}, Micros(8000)));
}

TEST(RawInput, ScanCodesAreTheInputCodesTheDecoderKnows) {
  // The plain codes are the Linux codes; E0 gives the keypad and navigation keys.
  EXPECT_EQ(CodeForScanCode(0x01, false), 1);
  EXPECT_EQ(CodeForScanCode(0x58, false), 88);
  // 0x58 still keeps its number as 88, while 0x59 gives 0, which means no key.
  EXPECT_EQ(CodeForScanCode(0x59, false), 0);
  EXPECT_EQ(CodeForScanCode(0x00, false), 0);
  // With E0 the number is not carried over: 0x1C, 28 on its own, becomes 96 here.
  EXPECT_EQ(CodeForScanCode(0x1C, true), 96);
  EXPECT_EQ(CodeForScanCode(0x38, true), 100);
  // Keyboards wrap some navigation keys in these extra Shifts. Were they given a Shift's code, the
  // keys typed between them would come out shifted.
  EXPECT_EQ(CodeForScanCode(0x2A, true), 0);
  EXPECT_EQ(CodeForScanCode(0x36, true), 0);
  // The digit row's input codes run 1 to 9 and then 0, so '1' would be 2 and '0' comes last at 11.
  EXPECT_EQ(CodeForVirtualKey('0'), 11);
  EXPECT_EQ(CodeForVirtualKey('Z'), 44);
  EXPECT_EQ(CodeForVirtualKey(0x70 /* F1 */), 0);
}

TEST(RawInput, InterfacePathsGiveIdsAndTheirDevice) {
  // Lower-case ids are read as hexadecimal just like upper-case ones.
  const auto keyboard = ParseInterfacePath(
      "\\\\?\\hid#vid_19f5&pid_1009&mi_01&col02#8&3b9f0a1c&0&0001#{884b96c3-56ef-11d1-bc8c}");
  ASSERT_TRUE(keyboard);
  EXPECT_EQ(keyboard->vendorId, 0x19F5);
  EXPECT_EQ(keyboard->productId, 0x1009);
  // Another collection of the same interface is the same device; another interface is not.
  EXPECT_EQ(
      ParseInterfacePath("\\??\\HID#VID_19F5&PID_1009&MI_01&COL01#8&3B9F0A1C&0&0000#{x}")->device,
      keyboard->device);
  // This path differs from the first in its interface number and in its instance.
  EXPECT_NE(ParseInterfacePath("\\\\?\\HID#VID_19F5&PID_1009&MI_00#8&77aa0b1c&0&0000#{x}")->device,
            keyboard->device);
  // Refused here, besides the empty and the shapeless text: no product id, a G among the hex
  // digits, five digits where four belong, and a path that stops before the instance.
  for (const char* bad :
       {"", "garbage", "\\\\?\\HID#VID_19F5#7&1&0&0000#{x}",
        "\\\\?\\HID#VID_19G5&PID_1009#7&1&0&0000#{x}",
        "\\\\?\\HID#VID_19F5&PID_10090#7&1&0&0000#{x}", "\\\\?\\HID#VID_19F5&PID_1009"}) {
    EXPECT_FALSE(ParseInterfacePath(bad)) << bad;
  }
}

TEST(RawInput, KeyboardsAreTheReadersByIdsAndLocation) {
  // The two places differ only in the last port number.
  const std::string here = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)";
  const std::string there = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)";
  // These two differ in collection and in the instance's last number, which does not make them two
  // devices; the second reader's instance differs in its middle part, which does.
  const std::string col1 = "\\\\?\\HID#VID_19F5&PID_1009&MI_00&Col01#7&2a8c1e3f&0&0000#{k}";
  const std::string col2 = "\\\\?\\HID#VID_19F5&PID_1009&MI_00&Col02#7&2a8c1e3f&0&0001#{k}";
  const std::string secondReader = "\\\\?\\HID#VID_19F5&PID_1009&MI_00#7&5e6f7a8b&0&0000#{k}";
  const std::string otherIds = "\\\\?\\HID#VID_19F5&PID_1109&MI_00#7&0c0d0e0f&0&0000#{k}";
  struct Case {
    const char* what;
    std::string readerLocation;
    std::vector<KeyboardDevice> keyboards;
    std::vector<std::string> expected;
  };
  // With a known location, ids and location must both match, and a keyboard whose own location is
  // empty does not. Without one, the ids alone decide, but only while the matching paths belong to
  // a single device: two collections of one reader are both taken, two readers give nothing rather
  // than a guess.
  const std::vector<Case> cases{
      {"the keyboard at the reader's location, of both its collections",
       here,
       {{kOtherKeyboard, here}, {col1, here}, {col2, here}, {secondReader, there}},
       {col1, col2}},
      {"a second reader with the same ids elsewhere is not this one",
       there,
       {{col1, here}, {secondReader, there}},
       {secondReader}},
      {"other ids at the location, or the ids without one, are not the reader",
       here,
       {{otherIds, here}, {secondReader, ""}, {"garbage", here}},
       {}},
      {"without a location: the one device with the reader's ids",
       "",
       {{kOtherKeyboard, ""}, {col1, ""}, {col2, ""}, {otherIds, ""}},
       {col1, col2}},
      {"without a location: two devices with the ids, so neither",
       "",
       {{col1, ""}, {secondReader, ""}},
       {}},
  };
  for (const auto& c : cases) {
    reader_link::ReaderEntry reader;
    reader.vendorId = 0x19F5;
    reader.productId = 0x1009;
    reader.location = c.readerLocation;
    // The vectors are compared element by element, so the paths must also come back in the order
    // the keyboards were listed.
    EXPECT_EQ(ReaderKeyboardPaths(reader, c.keyboards), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace key_watch
