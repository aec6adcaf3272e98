#include <gtest/gtest.h>

#include "reader_link/discovery.h"
#include "reader_link/hid.h"

namespace reader_link {
namespace {

TEST(HidapiBackend, EnumeratesAndRefusesABogusPath) {
  auto backend = MakeSystemHidBackend();
  for (const auto& info : backend->Enumerate()) {
    EXPECT_FALSE(IsKeyboardOrMouse(info.usagePage, info.usage));
  }
  const auto opened = backend->Open("/nonexistent/hidraw-test");
  EXPECT_EQ(opened.device, nullptr);
  EXPECT_EQ(opened.kind, FailureKind::kNoReader);
  // Discovery over the real backend, opening only devices of the readers' vendors.
  DeviceTable table;
  DiscoverReaders(*backend, table, [](std::uint16_t vendorId, std::uint16_t) {
    return vendorId == 0x19F5 || vendorId == 0x10C4;
  });
  EXPECT_LE(table.count, backend->Enumerate().size());
}

}  // namespace
}  // namespace reader_link
