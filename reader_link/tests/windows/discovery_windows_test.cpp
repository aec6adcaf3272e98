#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discovery_platform.h"

namespace reader_link::discovery_testing {

// udev rules are a Linux thing; Windows has no such fix to offer.
void ExpectPlatformPermissionHint(const std::string& hint) {
  EXPECT_THAT(hint, testing::Not(testing::HasSubstr("udev")));
}

}  // namespace reader_link::discovery_testing
