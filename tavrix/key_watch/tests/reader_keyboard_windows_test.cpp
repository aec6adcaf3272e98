// The Raw Input glue on whatever this machine has. Under Wine no reader's keyboard can be
// presented: the records' decoding and the matching are tested by raw_input_test.cpp; here the
// listening window comes and goes, and a reader without a keyboard is said so.
#include <gtest/gtest.h>

#include <atomic>

#include "key_watch/reader_keyboard.h"
#include "raw_input_node.h"
#include "reader_link/usb_location.h"

namespace key_watch {
namespace {

struct Count final : WatchObserver {
  void Card(const CardLine&) override { ++cards; }
  int cards = 0;
};

TEST(RawInputWindows, ListensUntilTheWatchEndsAndLetsGo) {
  std::atomic<bool> stop{false};
  const std::string path =
      "\\\\?\\HID#VID_19F5&PID_1009&MI_00#7&2a8c1e3f&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91e6bf6}";
  for (int round = 0; round < 2; ++round) {
    // Twice: the second watch registers again after the first one removed its registration.
    NodeKeySource source(MakeRawInputNode({path}, {}), stop);
    ASSERT_TRUE(source.held()) << round;
    SteadyWatchClock clock;
    WatchOptions options;
    options.timeout = std::chrono::milliseconds(100);
    Count count;
    const auto result = RunWatch(source, clock, options, count);
    EXPECT_EQ(result.end, WatchEnd::kTimeout);
    EXPECT_EQ(count.cards, 0);
  }
}

TEST(RawInputWindows, AReaderWithoutAKeyboardHereIsSaidSo) {
  reader_link::ReaderEntry row;
  row.kind = reader_link::kKindHid;
  row.productName = "Simulated Reader";
  row.vendorId = 0x19F5;
  row.productId = 0x1009;
  row.location = "sim-1";
  std::atomic<bool> stop{false};
  const auto opening = OpenReaderKeyboard(row, stop);
  EXPECT_FALSE(opening.source);
  EXPECT_EQ(KeyboardFailureOutcome(opening).message,
            "No keyboard interface found for this reader.");
  EXPECT_EQ(reader_link::UsbLocationOfInterface("garbage"), "");
  EXPECT_EQ(reader_link::UsbLocationOfInterface("\\\\?\\HID#VID_19F5&PID_1009#9&0&0&0000#{x}"), "");
}

}  // namespace
}  // namespace key_watch
