#include "reader_link/regular_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#if !defined(_WIN32)
  // The file's identity: a save keeps the file it replaces (its owner, group and hard links).
  ino_t inode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t links = 0;
#endif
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
#if !defined(_WIN32)
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    s.inode = info.st_ino;
    s.uid = info.st_uid;
    s.gid = info.st_gid;
    s.links = info.st_nlink;
  }
#endif
  return s;
}

#if !defined(_WIN32)
// Someone else than the test's user: the owner of a shared file, and a member of its group.
constexpr uid_t kOwner = 4201;
constexpr uid_t kOtherUser = 4202;
constexpr gid_t kSharedGroup = 4210;

// WriteFileWhole run by kOtherUser (its own group, and kSharedGroup besides), in a child
// process that takes that user's identity.
Outcome WriteAsOtherUser(const fs::path& path, const std::string& bytes) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return Outcome::Failure(FailureKind::kFile, "no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    const gid_t groups[] = {kSharedGroup};
    std::string reply = "0cannot become the other user";
    if (::setgroups(1, groups) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0) {
      const Outcome written = WriteFileWhole(path.string(), bytes);
      reply = (written.ok ? "1" : "0") + written.reason;
    }
    const ssize_t sent = ::write(pipeFds[1], reply.data(), reply.size());
    ::_exit(sent == static_cast<ssize_t>(reply.size()) ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string reply;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (reply.empty()) return Outcome::Failure(FailureKind::kFile, "no answer from the other user");
  // A whole-file write fails only one way, so the kind need not cross the pipe.
  return reply[0] == '1' ? Outcome::Success(reply.substr(1))
                         : Outcome::Failure(FailureKind::kFile, reply.substr(1));
}

// A file of `uid` and `gid` with these permissions.
void MakeOwned(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
  WriteText(path, "old contents that are longer than the new ones\n");
  EXPECT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
  EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
}
#endif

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
  bool asOtherUser = false;  // saved by kOtherUser rather than the test's user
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
      // A rename would leave the other name with the old contents.
      {"a file with two hard links",
       [](const fs::path& d) {
         WriteText(d / "first.cfg", "old contents that are longer than the new ones\n");
         fs::create_hard_link(d / "first.cfg", d / "second.cfg");
         return d / "first.cfg";
       },
       true, "", fs::perms::none, [](const fs::path& d) { return d / "second.cfg"; }, true},
      // A rename would hand the file to the user who saved it.
      {"another user's group-writable file",
       [](const fs::path& d) {
         fs::create_directories(d / "shared");
         fs::permissions(d / "shared", fs::perms::all);
         MakeOwned(d / "shared" / "site.cfg", kOwner, kSharedGroup, 0664);
         return d / "shared" / "site.cfg";
       },
       true, "", fs::perms::none, nullptr, true, true},
      {"a writable file in a folder the user may not write",
       [](const fs::path& d) {
         fs::create_directories(d / "locked");
         fs::permissions(d / "locked", fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
         MakeOwned(d / "locked" / "site.cfg", kOtherUser, kOtherUser, 0644);
         return d / "locked" / "site.cfg";
       },
       true, "", fs::perms::none, nullptr, true, true},
      {"another user's file in a sticky folder",
       [](const fs::path& d) {
         fs::create_directories(d / "sticky");
         fs::permissions(d / "sticky", fs::perms::all | fs::perms::sticky_bit);
         MakeOwned(d / "sticky" / "site.cfg", kOwner, kOwner, 0666);
         return d / "sticky" / "site.cfg";
       },
       true, "", fs::perms::none, nullptr, true, true},
  };
  cases.insert(cases.end(), posixCases.begin(), posixCases.end());
#else
  cases.push_back({"read-only file", file("locked.cfg", "keep\n", fs::perms::owner_read), false,
                   "read-only file"});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#if !defined(_WIN32)
    if (c.asOtherUser && ::geteuid() != 0) {
      ADD_FAILURE() << "only the administrator can make another user's file to save over";
      continue;
    }
#endif
    const fs::path path = c.prepare(dir);
    const Snapshot before = Take(path);
#if !defined(_WIN32)
    const Outcome written =
        c.asOtherUser ? WriteAsOtherUser(path, bytes) : WriteFileWhole(path.string(), bytes);
#else
    const Outcome written = WriteFileWhole(path.string(), bytes);
#endif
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
      if (c.inPlace) {
        const Snapshot after = Take(path);
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.gid, before.gid);
        EXPECT_EQ(after.links, before.links);
        EXPECT_EQ(after.perms, before.perms);
        EXPECT_EQ(ReadText(reached), bytes);
      }
#endif
    } else {
      EXPECT_EQ(written.message, "Cannot write the file");
      EXPECT_NE(written.reason, "");
      if (!c.error.empty()) {
        EXPECT_EQ(written.reason, c.error);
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
