#include "reader_link/regular_file.h"

#if defined(_WIN32)
#include <filesystem>
#include <system_error>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

}  // namespace reader_link
