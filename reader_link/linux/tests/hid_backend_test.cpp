#include "reader_link/hid.h"

#include <gtest/gtest.h>

#include "reader_link/discovery.h"

namespace reader_link {
namespace {

TEST(HidapiBackend, EnumeratesAndRefusesABogusPath) {
  auto backend = MakeSystemHidBackend();
  for (const auto& info : backend->Enumerate()) {
    EXPECT_FALSE(IsKeyboardOrMouse(info.usagePage, info.usage));
  }
  OpenError error = OpenError::kNone;
  EXPECT_EQ(backend->Open("/nonexistent/hidraw-test", &error), nullptr);
  EXPECT_EQ(error, OpenError::kNotFound);
  DeviceTable table;
  const Outcome refreshed = RefreshReaders(*backend, table);
  EXPECT_EQ(refreshed, FoundOutcome(table));
}

}  // namespace
}  // namespace reader_link
