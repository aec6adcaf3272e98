#include <gtest/gtest.h>

#include "reader_link/discovery.h"
#include "reader_link/hid.h"

namespace reader_link {
namespace {

// The production backend on whatever this machine has (under Wine: no HID device at all).
TEST(WindowsHidBackend, EnumeratesAndRefusesABogusPath) {
  auto backend = MakeSystemHidBackend();
  for (const auto& info : backend->Enumerate()) {
    EXPECT_FALSE(IsKeyboardOrMouse(info.usagePage, info.usage)) << info.path;
    EXPECT_FALSE(info.path.empty());
  }
  const auto opened =
      backend->Open(R"(\\?\hid#vid_19f5&pid_1009#0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})");
  EXPECT_EQ(opened.device, nullptr);
  EXPECT_EQ(opened.kind, FailureKind::kNoReader);
  // Discovery over the real backend, opening only devices of the readers' vendors.
  DeviceTable table;
  DiscoverReaders(*backend, table, [](std::uint16_t vendorId, std::uint16_t) {
    return vendorId == 0x19F5 || vendorId == 0x10C4;
  });
  EXPECT_LE(table.count, backend->Enumerate().size());
  const auto none = OpenReaderByName(*backend, "No Such Reader On This Machine");
  EXPECT_EQ(none.device, nullptr);
  EXPECT_EQ(none.kind, FailureKind::kNoReader);
}

}  // namespace
}  // namespace reader_link
