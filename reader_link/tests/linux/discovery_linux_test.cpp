/*
 * Supplies the Linux check of the permission hint, which must name the rules file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discovery_platform.h"

namespace reader_link::discovery_testing {

void ExpectPlatformPermissionHint(const std::string& hint) {
  EXPECT_THAT(hint, testing::HasSubstr("60-tavrix-brennor.rules"));
}

}  // namespace reader_link::discovery_testing
