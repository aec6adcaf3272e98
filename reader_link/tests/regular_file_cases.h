#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "reader_link/outcome.h"

// What the whole-file write's tests share across the platform parts (linux/, windows/).
namespace reader_link::regular_file_testing {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

int ProcessId();

// What a path names, without opening it (a FIFO must not be opened): enough to tell that a
// refused save left it alone.
struct Snapshot {
  fs::file_type type = fs::file_type::none;
  fs::perms perms = fs::perms::none;
  fs::path linkTarget;
  std::string content;
  // The file's identity where the platform shows it (else 0): a save keeps the file it
  // replaces (its owner, group and hard links).
  std::uint64_t inode = 0;
  std::uint64_t uid = 0;
  std::uint64_t gid = 0;
  std::uint64_t links = 0;
  bool operator==(const Snapshot&) const = default;
};

// Fills the identity fields of `snapshot` (nothing where the platform has none to show).
void TakeIdentity(const fs::path& path, Snapshot& snapshot);

inline Snapshot Take(const fs::path& path) {
  Snapshot s;
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  s.type = status.type();
  s.perms = status.permissions();
  if (s.type == fs::file_type::symlink) s.linkTarget = fs::read_symlink(path, error);
  if (s.type == fs::file_type::regular) s.content = ReadText(path);
  TakeIdentity(path, s);
  return s;
}

struct SaveCase {
  const char* name;
  // Makes what the case needs in `dir` and returns the path to save to.
  std::function<fs::path(const fs::path& dir)> prepare;
  bool saved;
  std::string error;  // the reason of a refusal; empty: any reason
  // For a save: the permissions the saved file must have (none: not checked), and the file
  // the path reaches (the path itself unless it is a link).
  fs::perms perms = fs::perms::none;
  std::function<fs::path(const fs::path& dir)> reached = nullptr;
  // Written in place: the same file (inode, owner, group, links) holds the new bytes, also
  // under the name `reached` gives.
  bool inPlace = false;
  bool asOtherUser = false;  // saved by another user rather than the test's user
};

constexpr fs::perms kReadWriteForOwner = fs::perms::owner_read | fs::perms::owner_write;

// A case's file `name` holding `text`, with these permissions (none: as made).
inline std::function<fs::path(const fs::path& dir)> TextFile(const char* name, const char* text,
                                                             fs::perms perms = fs::perms::none) {
  return [=](const fs::path& d) {
    WriteText(d / name, text);
    if (perms != fs::perms::none) fs::permissions(d / name, perms);
    return d / name;
  };
}

// The platform's own cases: what its file system has besides plain files and folders.
std::vector<SaveCase> PlatformSaveCases();
// Whether the case can be made here (a failure names why not).
bool CanPrepare(const SaveCase& c);
// Saves `bytes` to `path` as the case asks (as another user, for one).
Outcome Save(const SaveCase& c, const fs::path& path, const std::string& bytes);
// What a save must have kept that only the platform shows: permission bits, the file's
// identity.
void ExpectKept(const SaveCase& c, const fs::path& path, const fs::path& reached,
                const Snapshot& before, const std::string& bytes);

class WriteFileWholeTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(testing::TempDir()) / ("write_file_whole_" + std::to_string(ProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code error;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(dir, error);
  }
  // Whatever the outcome, no temporary file may be left beside the target.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".tb-", 0) == 0) names.push_back(name);
    }
    return names;
  }
  fs::path dir;
};

}  // namespace reader_link::regular_file_testing
