/*
 * Lowers root's effective user id while the body runs, then restores it.
 */
#include "test_support/ordinary_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_support {

void AsOrdinaryUser(const std::function<void()>& body, const std::filesystem::path& folder) {
  const bool root = geteuid() == 0;
  if (root) {
    // Done before the switch, since the ordinary user may not own the folder.
    if (!folder.empty()) {
      ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    }
    ASSERT_EQ(seteuid(65534), 0);
  }
  body();
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
  }
}

}  // namespace test_support
