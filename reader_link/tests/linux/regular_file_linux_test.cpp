#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "reader_link/regular_file.h"
#include "regular_file_cases.h"

namespace reader_link::regular_file_testing {

int ProcessId() {
  return static_cast<int>(::getpid());
}

void TakeIdentity(const fs::path& path, Snapshot& s) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    s.inode = info.st_ino;
    s.uid = info.st_uid;
    s.gid = info.st_gid;
    s.links = info.st_nlink;
  }
}

namespace {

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

}  // namespace

std::vector<SaveCase> PlatformSaveCases() {
  // The administrator passes every access check, so for them a file is read-only when nobody
  // may write it; any other user gets the system's own refusal.
  const std::string readOnlyReason = ::geteuid() == 0 ? "read-only file" : "Permission denied";
  return {
      {"read-only file", TextFile("locked.cfg", "keep\n", fs::perms::owner_read), false,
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
}

bool CanPrepare(const SaveCase& c) {
  if (c.asOtherUser && ::geteuid() != 0) {
    ADD_FAILURE() << "only the administrator can make another user's file to save over";
    return false;
  }
  return true;
}

Outcome Save(const SaveCase& c, const fs::path& path, const std::string& bytes) {
  return c.asOtherUser ? WriteAsOtherUser(path, bytes) : WriteFileWhole(path.string(), bytes);
}

void ExpectKept(const SaveCase& c, const fs::path& path, const fs::path& reached,
                const Snapshot& before, const std::string& bytes) {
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
}

namespace {

TEST_F(WriteFileWholeTest, ANewFileGetsWhatTheUmaskLeaves) {
  const mode_t old = ::umask(027);
  const Outcome written = WriteFileWhole((dir / "new.cfg").string(), "x");
  ::umask(old);
  ASSERT_TRUE(written.ok) << written;
  struct stat info {};
  ASSERT_EQ(::stat((dir / "new.cfg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace reader_link::regular_file_testing
