#include "reader_link/regular_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#else
#include <process.h>
#endif

namespace reader_link {
namespace {

namespace fs = std::filesystem;

int ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What a path names, without opening it (a FIFO must not be opened): enough to tell that a
// refused save left it alone.
struct Snapshot {
  fs::file_type type = fs::file_type::none;
  fs::perms perms = fs::perms::none;
  fs::path linkTarget;
  std::string content;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const fs::path& path) {
  Snapshot s;
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  s.type = status.type();
  s.perms = status.permissions();
  if (s.type == fs::file_type::symlink) s.linkTarget = fs::read_symlink(path, error);
  if (s.type == fs::file_type::regular) s.content = ReadText(path);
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
};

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

constexpr fs::perms kReadWriteForOwner = fs::perms::owner_read | fs::perms::owner_write;

TEST_F(WriteFileWholeTest, SavesAsACarefulEditorDoes) {
  const std::string bytes = "new contents\n";
  auto file = [](const char* name, const char* text, fs::perms perms = fs::perms::none) {
    return [=](const fs::path& d) {
      WriteText(d / name, text);
      if (perms != fs::perms::none) fs::permissions(d / name, perms);
      return d / name;
    };
  };
  std::vector<SaveCase> cases = {
      {"plain new file", [](const fs::path& d) { return d / "new.cfg"; }, true, ""},
      {"existing file keeps its permissions",
       file("old.cfg", "old\n", kReadWriteForOwner | fs::perms::group_read), true, "",
       kReadWriteForOwner | fs::perms::group_read},
      {"a folder", [](const fs::path& d) { return d; }, false, "Is a directory"},
      {"a missing folder", [](const fs::path& d) { return d / "missing" / "site.cfg"; }, false,
       "No such file or directory"},
  };
#if !defined(_WIN32)
  // The administrator passes every access check, so for them a file is read-only when nobody
  // may write it; any other user gets the system's own refusal.
  const std::string readOnlyReason = ::geteuid() == 0 ? "read-only file" : "Permission denied";
  const std::vector<SaveCase> posixCases = {
      {"read-only file", file("locked.cfg", "keep\n", fs::perms::owner_read), false,
       readOnlyReason},
      {"link to a file",
       [](const fs::path& d) {
         WriteText(d / "target.cfg", "old\n");
         fs::permissions(d / "target.cfg", kReadWriteForOwner);
         fs::create_symlink("target.cfg", d / "link.cfg");
         return d / "link.cfg";
       },
       true, "", kReadWriteForOwner, [](const fs::path& d) { return d / "target.cfg"; }},
      {"dangling link",
       [](const fs::path& d) {
         fs::create_directories(d / "sub");
         fs::create_symlink("sub/made.cfg", d / "dangling.cfg");
         return d / "dangling.cfg";
       },
       true, "", fs::perms::none, [](const fs::path& d) { return d / "sub" / "made.cfg"; }},
      {"FIFO",
       [](const fs::path& d) {
         ::mkfifo((d / "fifo").c_str(), 0600);
         return d / "fifo";
       },
       false, "not a regular file"},
      // Reached through a link of our own: a writer that renames over its target (as this
      // one once did) then replaces the link, never the machine's /dev/null.
      {"/dev/null",
       [](const fs::path& d) {
         fs::create_symlink("/dev/null", d / "null");
         return d / "null";
       },
       false, "not a regular file"},
      {"a 255-character name",
       [](const fs::path& d) { return d / (std::string(251, 'n') + ".cfg"); }, true, ""},
  };
  cases.insert(cases.end(), posixCases.begin(), posixCases.end());
#else
  cases.push_back({"read-only file", file("locked.cfg", "keep\n", fs::perms::owner_read), false,
                   "read-only file"});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = c.prepare(dir);
    const Snapshot before = Take(path);
    const Outcome written = WriteFileWhole(path.string(), bytes);
    EXPECT_EQ(written.ok, c.saved) << written;
    if (c.saved) {
      EXPECT_EQ(written.message, "");
      EXPECT_EQ(ReadText(path), bytes);
      // A link stays the link it was; the file it names is the one replaced.
      EXPECT_EQ(Take(path).type,
                before.type == fs::file_type::not_found ? fs::file_type::regular : before.type);
      const fs::path reached = c.reached ? c.reached(dir) : path;
      EXPECT_EQ(Take(reached).type, fs::file_type::regular);
#if !defined(_WIN32)  // Windows keeps a read-only mark, not permission bits
      if (c.perms != fs::perms::none) {
        EXPECT_EQ(fs::status(reached).permissions() & fs::perms::all, c.perms);
      }
#endif
    } else {
      EXPECT_NE(written.message, "");
      if (!c.error.empty()) {
        EXPECT_EQ(written.message, c.error);
      }
      EXPECT_EQ(Take(path), before);
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

#if !defined(_WIN32)
TEST_F(WriteFileWholeTest, ANewFileGetsWhatTheUmaskLeaves) {
  const mode_t old = ::umask(027);
  const Outcome written = WriteFileWhole((dir / "new.cfg").string(), "x");
  ::umask(old);
  ASSERT_TRUE(written.ok) << written;
  struct stat info {};
  ASSERT_EQ(::stat((dir / "new.cfg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}
#endif

}  // namespace
}  // namespace reader_link
