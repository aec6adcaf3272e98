#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "reader_link/outcome.h"

namespace reader_link {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

struct RegularFile {
  FileHandle file;  // null when the path names no readable regular file
  std::uint64_t size = 0;
  explicit operator bool() const { return file != nullptr; }
};

// Opens a regular file read-only (a read-only file must do) and takes its size. A FIFO, a
// directory or a device node is refused without ever waiting on it: opening a FIFO for
// reading blocks until a writer appears.
RegularFile OpenRegularFile(const std::string& path);

// Writes `bytes` as the whole file at `path`, all or nothing, as a careful editor saves: into
// a new file with a short random name beside it first, then renamed over it, so a failure (no
// permission, disk full) never leaves a half-written file. A symbolic link is followed and
// the file it names replaced (created, for a dangling link); the replaced file's permissions
// are kept. A path that names something other than a regular file (a folder, a FIFO, a device
// node), or a file the user may not write, is refused and left as it is. On failure the
// message is "Cannot write the file" and the reason says why ("Permission denied"); on
// success the message is empty.
Outcome WriteFileWhole(const std::string& path, std::string_view bytes);

// Whether WriteFileWhole could write `path` now, found the same way without changing it (the
// new file it would write beside it is made and removed again); the failure as
// WriteFileWhole's. For a run that writes a file at its end, to refuse it before anything runs.
Outcome CheckFileWritable(const std::string& path);

}  // namespace reader_link
