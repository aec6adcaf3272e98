/*
 * Opens files through the platform layer and replaces a file's contents as a whole. New bytes
 * normally go to a temporary file that is flushed, synced, closed and only then renamed over the
 * target; when the replacement is in place, they go straight into the target. CheckFileWritable
 * takes the same opening step without writing.
 */
#include "reader_link/regular_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/disk_sync.h"
#include "platform/files.h"
#include "reader_link/errno_text.h"
#include "reader_link/native_text.h"

namespace reader_link {

RegularFile OpenRegularFile(const std::string& path) {
  if (path.empty()) return {};
  return platform::OpenRegularFile(path);
}

namespace {

// The system's words go into the reason, as for every outcome; the message stays the same.
Outcome NotWritten(std::string why) {
  return Outcome::Failure(FailureKind::kFile, "Cannot write the file", std::move(why));
}

}  // namespace

Outcome WriteFileWhole(const std::string& path, std::string_view bytes) {
  if (path.empty()) return NotWritten("no file name");
  platform::Replacement replacement = platform::OpenReplacement(path);
  if (!replacement.file) return NotWritten(replacement.error);
  FileHandle file = std::move(replacement.file);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // The first error is the one reported: later steps run on but set `error` only while it is 0.
  int error = written ? 0 : errno;
  if (std::fflush(file.get()) != 0 && error == 0) error = errno;
  if (replacement.inPlace && error == 0) {
    // The old contents may be longer than the new.
    std::error_code cut;
    // Comes after the flush, so the buffered bytes are already in the file: 10 bytes over an old
    // 25 would otherwise leave 15 behind.
    std::filesystem::resize_file(NativePath(replacement.target), bytes.size(), cut);
    if (cut) error = cut.value();
  }
  if (error == 0) error = platform::SyncToDisk(file.get());
  // release() gives up ownership so the handle is not closed twice. The close runs after errors
  // too, and can itself report a failed write.
  if (std::fclose(file.release()) != 0 && error == 0) error = errno;
  // A short write that left errno at 0 must not pass as success.
  if (error == 0 && !written) error = EIO;
  if (replacement.inPlace) {
    return error == 0 ? Outcome::Success("") : NotWritten(reader_link::ErrnoText(error));
  }
  std::error_code ignored;
  if (error != 0) {
    // Its own error is ignored so that the reason stays that of the failed write.
    std::filesystem::remove(NativePath(replacement.temporary), ignored);
    return NotWritten(reader_link::ErrnoText(error));
  }
  std::error_code renamed;
  std::filesystem::rename(NativePath(replacement.temporary), NativePath(replacement.target),
                          renamed);
  if (renamed) {
    std::filesystem::remove(NativePath(replacement.temporary), ignored);
    return NotWritten(renamed.message());
  }
  return Outcome::Success("");
}

Outcome CheckFileWritable(const std::string& path) {
  if (path.empty()) return NotWritten("no file name");
  platform::Replacement replacement = platform::OpenReplacement(path);
  if (!replacement.file) return NotWritten(replacement.error);
  // Written in place, the file was opened without being cut short: closing it changes nothing.
  replacement.file.reset();
  // Removed after the handle is closed, as Windows can refuse to delete an open file.
  if (!replacement.inPlace) std::remove(replacement.temporary.c_str());
  return Outcome::Success("");
}

}  // namespace reader_link
