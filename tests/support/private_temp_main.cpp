// The main() of every test program run case by case: each process gets a temporary folder of
// its own (as ::testing::TempDir()), so cases that CTest runs side by side never share a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  std::string base = std::filesystem::temp_directory_path().string() + "/tb-test-XXXXXX";
  const char* folder = mkdtemp(base.data());
  if (folder != nullptr) {
    // Cases that act as another user must still reach the files they are given.
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec);
    setenv("TEST_TMPDIR", folder, 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (folder != nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return result;
}
