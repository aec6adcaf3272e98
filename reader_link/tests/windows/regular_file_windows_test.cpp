#include <gtest/gtest.h>
#include <process.h>

#include "reader_link/regular_file.h"
#include "regular_file_cases.h"

namespace reader_link::regular_file_testing {

int ProcessId() {
  return _getpid();
}

// No inode, owner or link count to compare through the standard library here.
void TakeIdentity(const fs::path&, Snapshot&) {}

std::vector<SaveCase> PlatformSaveCases() {
  return {{"read-only file", TextFile("locked.cfg", "keep\n", fs::perms::owner_read), false,
           "read-only file"}};
}

bool CanPrepare(const SaveCase&) {
  return true;
}

Outcome Save(const SaveCase&, const fs::path& path, const std::string& bytes) {
  return WriteFileWhole(path.string(), bytes);
}

// Windows keeps a read-only mark, not permission bits.
void ExpectKept(const SaveCase&, const fs::path&, const fs::path&, const Snapshot&,
                const std::string&) {}

}  // namespace reader_link::regular_file_testing
