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

// A name beside `path` that no other writer uses.
std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
#if defined(_WIN32)
  const int pid = _getpid();
#else
  const int pid = static_cast<int>(::getpid());
#endif
  return path + ".part-" + std::to_string(pid) + "-" + std::to_string(counter++);
}

}  // namespace

std::string WriteFileWhole(const std::string& path, std::string_view bytes) {
  if (path.empty()) return "no file name";
  const std::string temporary = TemporaryName(path);
#if defined(_WIN32)
  FileHandle file(std::fopen(temporary.c_str(), "wb"));
#else
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  FileHandle file(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
  if (fd >= 0 && !file) ::close(fd);
#endif
  if (!file) return std::strerror(errno);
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
  std::filesystem::rename(temporary, path, renamed);
  if (renamed) {
    std::remove(temporary.c_str());
    return renamed.message();
  }
  return {};
}

}  // namespace reader_link
