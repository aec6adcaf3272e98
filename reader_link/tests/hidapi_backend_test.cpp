/*
 * Runs the hidapi backend against whatever devices the test machine has, so the checks hold with
 * or without a reader.
 */
#include "reader_link/hidapi_backend.h"

#include <gtest/gtest.h>

#include "reader_link/device_table.h"

namespace reader_link {
namespace {

TEST(HidapiBackend, EnumeratesAndRefusesABogusPath) {
  auto backend = MakeHidapiBackend();
  for (const auto& info : backend->Enumerate()) {
    EXPECT_FALSE(IsKeyboardOrMouse(info.usagePage, info.usage));
  }
  OpenError error = OpenError::kNone;
  EXPECT_EQ(backend->Open("/nonexistent/hidraw-test", &error), nullptr);
  EXPECT_EQ(error, OpenError::kNotFound);
  DeviceTable table;
  const auto message = RefreshReaders(*backend, table);
  // Both messages pass, since the result depends on whether a reader is plugged in.
  EXPECT_TRUE(message == kMsgNoDevice || message == kMsgFindDeviceOk);
}

}  // namespace
}  // namespace reader_link
