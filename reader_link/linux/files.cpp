#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/disk_sync.h"
#include "platform/files.h"
#include "reader_link/errno_text.h"

namespace reader_link::platform {

RegularFile OpenRegularFile(const std::string& path) {
  RegularFile result;
  // Non-blocking, so the type check comes before anything can wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return result;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(fd);
    return result;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FileHandle file(::fdopen(fd, "rb"));
  if (!file) {
    ::close(fd);
    return result;
  }
  result.size = static_cast<std::uint64_t>(info.st_size);
  result.file = std::move(file);
  return result;
}

namespace {

// The file a path names once symbolic links are followed, as an editor saving through a link
// does: the link stays, the file it points to is replaced. A dangling link names the file to
// create. Empty (with errno set) when the links go round in circles.
std::string FollowLinks(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error))) return current.string();
    const fs::path target = fs::read_symlink(current, error);
    if (error) {
      errno = error.value();
      return {};
    }
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  errno = ELOOP;
  return {};
}

// The folder a new file beside `path` goes into.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Replacement Failed(std::string why) {
  Replacement result;
  result.error = std::move(why);
  return result;
}

// The file itself, opened for writing as it is: a save that keeps the file's identity (its
// owner, group and hard links) at the price of not being atomic.
Replacement InPlace(const std::string& target) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Failed(reader_link::ErrnoText(errno));
  struct stat info {};
  // Checked again on what was opened: the path may have changed since it was looked at.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Failed("not a regular file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  Replacement result;
  result.target = target;
  result.inPlace = true;
  result.file.reset(::fdopen(fd, "wb"));
  if (!result.file) {
    const int error = errno;
    ::close(fd);
    return Failed(reader_link::ErrnoText(error));
  }
  return result;
}

// In a folder with the sticky bit only the file's owner, the folder's owner and the
// administrator may rename over a file.
bool RenameAllowedInFolder(const std::string& folder, const struct stat& file) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_ISVTX) == 0) return true;
  const uid_t me = ::geteuid();
  return me == 0 || file.st_uid == me || info.st_uid == me;
}

}  // namespace

Replacement OpenReplacement(const std::string& path) {
  Replacement result;
  result.target = FollowLinks(path);
  if (result.target.empty()) return Failed(reader_link::ErrnoText(errno));
  struct stat existing {};
  const bool exists = ::stat(result.target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return Failed(reader_link::ErrnoText(errno));
  if (exists) {
    // Only a plain file is replaced: a folder, a FIFO or a device node keeps what it is.
    if (S_ISDIR(existing.st_mode)) return Failed(reader_link::ErrnoText(EISDIR));
    if (!S_ISREG(existing.st_mode)) return Failed("not a regular file");
    if (::access(result.target.c_str(), W_OK) != 0) return Failed(reader_link::ErrnoText(errno));
    // The administrator passes every access check; a file nobody may write is read-only
    // for them too.
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Failed("read-only file");
  }
  if (exists) {
    // A rename would give the new contents to this name only, not to the file's other names.
    if (existing.st_nlink > 1) return InPlace(result.target);
    if (!RenameAllowedInFolder(FolderOf(result.target), existing)) return InPlace(result.target);
  }
  // A short random name beside the file: the file's own name may be as long as names can be.
  result.temporary = FolderOf(result.target) + "/.tb-XXXXXX";
  const int fd = ::mkstemp(result.temporary.data());
  if (fd < 0) {
    // A file the user may write in a folder the user may not: written where it is.
    if (exists && (errno == EACCES || errno == EPERM)) return InPlace(result.target);
    return Failed(reader_link::ErrnoText(errno));
  }
  // Replacing keeps the file's permissions (and owner, where allowed); a new file gets what
  // the user's umask leaves of read and write for all.
  mode_t mode = existing.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  } else {
    // Only the administrator may give a file away, and a user only to a group of theirs.
    // Where the new file cannot have the old one's owner and group, the old file is written
    // in place instead: a save must not take a shared file away from its owner or group.
    struct stat made {};
    const bool kept = ::fchown(fd, existing.st_uid, existing.st_gid) == 0 ||
                      (::fstat(fd, &made) == 0 && made.st_uid == existing.st_uid &&
                       made.st_gid == existing.st_gid);
    if (!kept) {
      ::close(fd);
      ::unlink(result.temporary.c_str());
      return InPlace(result.target);
    }
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  result.file.reset(::fchmod(fd, mode) == 0 ? ::fdopen(fd, "wb") : nullptr);
  if (!result.file) {
    const int error = errno;
    ::close(fd);
    ::unlink(result.temporary.c_str());
    return Failed(reader_link::ErrnoText(error));
  }
  return result;
}

int SyncToDisk(std::FILE* file) {
  return ::fsync(::fileno(file)) == 0 ? 0 : errno;
}

}  // namespace reader_link::platform
