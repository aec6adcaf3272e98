#pragma once

#include <filesystem>
#include <functional>

namespace tavrix::script_files_tests {

// Runs `body` as a user whom a read-only file in `folder` really refuses writing: root may
// write anything, so on Linux root opens `folder` to others and acts as an ordinary user while
// it runs. A failure to switch is fatal (wrap the call in ASSERT_NO_FATAL_FAILURE).
void AsOrdinaryUser(const std::filesystem::path& folder, const std::function<void()>& body);

}  // namespace tavrix::script_files_tests
