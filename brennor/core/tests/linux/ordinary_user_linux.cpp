/*
 * Switches only the effective user ID, so a process started as root can return to 0 after the
 * body.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "ordinary_user.h"

namespace brennor::core_tests {

void AsOrdinaryUser(const std::function<void()>& body) {
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(seteuid(65534), 0);
  }
  body();
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
  }
}

}  // namespace brennor::core_tests
