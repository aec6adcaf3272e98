#pragma once

#include <filesystem>
#include <functional>

namespace test_support {

// Runs `body` as a user whom a read-only file really refuses writing: root may write anything,
// so on Linux root acts as an ordinary user while it runs, after opening `folder` (when given)
// to others so that user can reach the files in it. Windows keeps a read-only mark for every
// user, so there `body` just runs. A failure to switch is fatal: wrap the call in
// ASSERT_NO_FATAL_FAILURE.
void AsOrdinaryUser(const std::function<void()>& body, const std::filesystem::path& folder = {});

}  // namespace test_support
