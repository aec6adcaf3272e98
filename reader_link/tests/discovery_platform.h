#pragma once

#include <string>

namespace reader_link::discovery_testing {

// What the platform's permission hint must say: each platform has its own fix to offer.
void ExpectPlatformPermissionHint(const std::string& hint);

}  // namespace reader_link::discovery_testing
