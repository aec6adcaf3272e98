/*
 * Runs the body under effective user 65534 when started as root, changing the folder's mode first,
 * while root may still do so.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ordinary_user.h"

namespace tavrix::script_files_tests {

void AsOrdinaryUser(const std::filesystem::path& folder, const std::function<void()>& body) {
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(seteuid(65534), 0);
  }
  body();
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
  }
}

}  // namespace tavrix::script_files_tests
