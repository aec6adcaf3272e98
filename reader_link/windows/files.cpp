/*
 * Opens files for the whole-file read and write on Windows. Reading yields a handle with its size,
 * or an empty result on failure. Writing never opens the target itself: it first refuses targets
 * that must not be replaced, then opens a new temporary file beside the target and hands back both
 * names for the later rename.
 */
#include <process.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/disk_sync.h"
#include "platform/files.h"
#include "reader_link/errno_text.h"
#include "reader_link/native_text.h"

namespace reader_link::platform {

RegularFile OpenRegularFile(const std::string& path) {
  RegularFile result;
  std::error_code error;
  const std::filesystem::path native = NativePath(path);
  if (!std::filesystem::is_regular_file(native, error)) return result;
  FileHandle file(_wfopen(native.c_str(), L"rb"));
  if (!file) return result;
  const auto size = std::filesystem::file_size(native, error);
  if (error) return result;
  // Size and handle are filled in together at the end, so a result without a file means failure.
  result.size = size;
  result.file = std::move(file);
  return result;
}

Replacement OpenReplacement(const std::string& path) {
  namespace fs = std::filesystem;
  Replacement result;
  std::error_code statusError;
  const fs::path target = NativePath(path);
  const fs::file_status status = fs::status(target, statusError);
  // A path that does not exist skips these checks and is saved as a new file.
  if (fs::exists(status)) {
    if (fs::is_directory(status))
      result.error = reader_link::ErrnoText(EISDIR);
    else if (!fs::is_regular_file(status))
      result.error = "not a regular file";
    else if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
      result.error = "read-only file";
    }
    if (!result.error.empty()) return result;
  }
  // A short random name: the target's own name may already be as long as names can be.
  static std::atomic<unsigned> counter{0};
  // The process id separates programs and the counter separates calls within one, so saves running
  // at once are unlikely to pick the same name.
  std::mt19937 random(static_cast<unsigned>(_getpid()) * 2654435761u + counter++ +
                      static_cast<unsigned>(std::random_device{}()));
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
  result.target = path;
  // Staying in the target's folder keeps the rename on one volume. The name is 12 characters:
  // ".tb-" and 8 random ones.
  const fs::path temporary = target.parent_path() / (".tb-" + suffix);
  result.temporary = Utf8Path(temporary);
  result.file.reset(_wfopen(temporary.c_str(), L"wb"));
  if (!result.file) result.error = reader_link::ErrnoText(errno);
  return result;
}

// The file's buffers are flushed and closed before the rename; nothing more is asked here.
int SyncToDisk(std::FILE* /*file*/) {
  return 0;
}

}  // namespace reader_link::platform
