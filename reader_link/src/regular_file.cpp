#include "reader_link/regular_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <process.h>

#include <random>
#endif

namespace reader_link {

RegularFile OpenRegularFile(const std::string& path) {
  RegularFile result;
  if (path.empty()) return result;
#if defined(_WIN32)
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return result;
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return result;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return result;
  result.size = size;
  result.file = std::move(file);
#else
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
#endif
  return result;
}

namespace {

#if !defined(_WIN32)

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

#endif

}  // namespace

std::string WriteFileWhole(const std::string& path, std::string_view bytes) {
  if (path.empty()) return "no file name";
#if defined(_WIN32)
  namespace fs = std::filesystem;
  std::error_code statusError;
  const fs::path target(path);
  const fs::file_status status = fs::status(target, statusError);
  if (fs::exists(status)) {
    if (fs::is_directory(status)) return std::strerror(EISDIR);
    if (!fs::is_regular_file(status)) return "not a regular file";
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
      return "read-only file";
    }
  }
  // A short random name: the target's own name may already be as long as names can be.
  static std::atomic<unsigned> counter{0};
  std::mt19937 random(static_cast<unsigned>(_getpid()) * 2654435761u + counter++ +
                      static_cast<unsigned>(std::random_device{}()));
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
  const std::string temporary = (target.parent_path() / (".tb-" + suffix)).string();
  FileHandle file(std::fopen(temporary.c_str(), "wb"));
  if (!file) return std::strerror(errno);
#else
  const std::string target = FollowLinks(path);
  if (target.empty()) return std::strerror(errno);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return std::strerror(errno);
  if (exists) {
    // Only a plain file is replaced: a folder, a FIFO or a device node keeps what it is.
    if (S_ISDIR(existing.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(existing.st_mode)) return "not a regular file";
    if (::access(target.c_str(), W_OK) != 0) return std::strerror(errno);
    // The administrator passes every access check; a file nobody may write is read-only
    // for them too.
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "read-only file";
  }
  // A short random name beside the file: the file's own name may be as long as names can be.
  std::string temporary = FolderOf(target) + "/.tb-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return std::strerror(errno);
  // Replacing keeps the file's permissions (and owner, where allowed); a new file gets what
  // the user's umask leaves of read and write for all.
  mode_t mode = existing.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  } else if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    // Only the administrator may give a file away; the user's own ownership is what is left.
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  FileHandle file(::fchmod(fd, mode) == 0 ? ::fdopen(fd, "wb") : nullptr);
  if (!file) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return std::strerror(error);
  }
#endif
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  int error = written ? 0 : errno;
  if (std::fflush(file.get()) != 0 && error == 0) error = errno;
#if !defined(_WIN32)
  if (error == 0 && ::fsync(::fileno(file.get())) != 0) error = errno;
#endif
  if (std::fclose(file.release()) != 0 && error == 0) error = errno;
  if (error == 0 && !written) error = EIO;
  if (error != 0) {
    std::remove(temporary.c_str());
    return std::strerror(error);
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, target, renamed);
  if (renamed) {
    std::remove(temporary.c_str());
    return renamed.message();
  }
  return {};
}

}  // namespace reader_link
