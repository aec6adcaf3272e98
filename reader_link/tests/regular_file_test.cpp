/*
 * Runs one table of save cases, the shared ones followed by the platform's own, through the same
 * steps: prepare a path, snapshot it, save to it, then compare. The cases share one test folder,
 * so what an earlier case made is still there for later ones.
 */
#include "reader_link/regular_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "regular_file_cases.h"

namespace reader_link::regular_file_testing {
namespace {

TEST_F(WriteFileWholeTest, SavesAsACarefulEditorDoes) {
  const std::string bytes = "new contents\n";
  std::vector<SaveCase> cases = {
      {"plain new file", [](const fs::path& d) { return d / "new.cfg"; }, true, ""},
      {"existing file keeps its permissions",
       TextFile("old.cfg", "old\n", kReadWriteForOwner | fs::perms::group_read), true, "",
       kReadWriteForOwner | fs::perms::group_read},
      {"a folder", [](const fs::path& d) { return d; }, false, "Is a directory"},
      {"a missing folder", [](const fs::path& d) { return d / "missing" / "site.cfg"; }, false,
       "No such file or directory"},
  };
  const std::vector<SaveCase> platformCases = PlatformSaveCases();
  cases.insert(cases.end(), platformCases.begin(), platformCases.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A platform that cannot make a case reports that itself, so the loop moves on.
    if (!CanPrepare(c)) continue;
    const fs::path path = c.prepare(dir);
    const Snapshot before = Take(path);
    const Outcome written = Save(c, path, bytes);
    EXPECT_EQ(written.ok, c.saved) << written;
    if (c.saved) {
      EXPECT_EQ(written.message, "");
      EXPECT_EQ(ReadText(path), bytes);
      // A link stays the link it was; the file it names is the one replaced.
      EXPECT_EQ(Take(path).type,
                before.type == fs::file_type::not_found ? fs::file_type::regular : before.type);
      // Without a `reached` function the path is its own target, so the check below also covers
      // plain files.
      const fs::path reached = c.reached ? c.reached(dir) : path;
      EXPECT_EQ(Take(reached).type, fs::file_type::regular);
      ExpectKept(c, path, reached, before, bytes);
    } else {
      EXPECT_EQ(written.message, "Cannot write the file");
      EXPECT_NE(written.reason, "");
      // An empty expected error accepts any reason, but the check above still demands one.
      if (!c.error.empty()) {
        EXPECT_EQ(written.reason, c.error);
      }
      // Compares type, permissions, link target, content and identity at once; for a missing path
      // both snapshots are simply "not found".
      EXPECT_EQ(Take(path), before);
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace reader_link::regular_file_testing
