#pragma once

#include <functional>

namespace brennor::core_tests {

// Runs `body` as a user whom a read-only file really refuses writing: root may write anything,
// so on Linux root acts as an ordinary user while it runs. A failure to switch is fatal (wrap
// the call in ASSERT_NO_FATAL_FAILURE).
void AsOrdinaryUser(const std::function<void()>& body);

}  // namespace brennor::core_tests
