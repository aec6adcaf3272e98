#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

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

// Writes `bytes` as the whole file at `path`, all or nothing: into a new file beside it first,
// then renamed over it, so a failure (no permission, disk full) never leaves a half-written
// file. Empty on success, otherwise why it failed.
std::string WriteFileWhole(const std::string& path, std::string_view bytes);

}  // namespace reader_link
