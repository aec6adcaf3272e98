#include "reader_link/regular_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform.h"

namespace reader_link {

RegularFile OpenRegularFile(const std::string& path) {
  if (path.empty()) return {};
  return platform::OpenRegularFile(path);
}

Outcome WriteFileWhole(const std::string& path, std::string_view bytes) {
  if (path.empty()) return Outcome::Failure("no file name");
  platform::Replacement replacement = platform::OpenReplacement(path);
  if (!replacement.file) return Outcome::Failure(replacement.error);
  FileHandle file = std::move(replacement.file);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  int error = written ? 0 : errno;
  if (std::fflush(file.get()) != 0 && error == 0) error = errno;
  if (replacement.inPlace && error == 0) {
    // The old contents may be longer than the new.
    std::error_code cut;
    std::filesystem::resize_file(replacement.target, bytes.size(), cut);
    if (cut) error = cut.value();
  }
  if (error == 0) error = platform::SyncToDisk(file.get());
  if (std::fclose(file.release()) != 0 && error == 0) error = errno;
  if (error == 0 && !written) error = EIO;
  if (replacement.inPlace) {
    return error == 0 ? Outcome::Success("") : Outcome::Failure(std::strerror(error));
  }
  if (error != 0) {
    std::remove(replacement.temporary.c_str());
    return Outcome::Failure(std::strerror(error));
  }
  std::error_code renamed;
  std::filesystem::rename(replacement.temporary, replacement.target, renamed);
  if (renamed) {
    std::remove(replacement.temporary.c_str());
    return Outcome::Failure(renamed.message());
  }
  return Outcome::Success("");
}

}  // namespace reader_link
