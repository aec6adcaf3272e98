#include "brennor/firmware_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace brennor {

namespace {

constexpr std::array<ChipTag, 3> kChipTags{{
    {'C', 'S', '3', '2'},
    {'N', '3', '2', ' '},
    {'N', '3', '2', 'G'},
}};

// Closes the file on every path out.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Read-only: a firmware file needs no write access to be flashed. Only regular files count,
// so a directory or a device node never reaches the size check.
File OpenRegularFile(const std::string& path, std::uint64_t& size) {
  if (path.empty()) return nullptr;
  // Checked before opening too: opening a FIFO would block until someone writes to it.
  struct stat before {};
  if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return nullptr;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return nullptr;
  struct stat st {};
  if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    return nullptr;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return file;
}

}  // namespace

FirmwareImage::FirmwareImage() : buffer_(new std::uint8_t[kImageBufferSize]()) {}

ChipTag FirmwareImage::chipTag() const {
  ChipTag tag{};
  if (length_ >= kChipTagSize)
    std::memcpy(tag.data(), buffer_.get() + length_ - kChipTagSize, kChipTagSize);
  return tag;
}

FirmwareImage& ProgramImage() {
  static FirmwareImage image;
  return image;
}

bool IsChipTag(std::span<const std::uint8_t> lastFour) {
  if (lastFour.size() != kChipTagSize) return false;
  return std::any_of(kChipTags.begin(), kChipTags.end(), [&](const ChipTag& tag) {
    return std::equal(tag.begin(), tag.end(), lastFour.begin());
  });
}

ChooseFileResult ChooseFile(const std::string& path) {
  std::uint64_t size = 0;
  File file = OpenRegularFile(path, size);
  if (!file) return {std::string(kMsgOpenFileNull), true};
  if (size > kImageBufferSize) return {std::string(kMsgFirmwareTooLarge), false};
  return {"Open file successful!     file size:  " + std::to_string(size) + "  bytes", true};
}

std::string LoadImage(const std::string& path, FirmwareImage& image) {
  if (path.empty()) return std::string(kMsgPleaseOpenFile);
  std::uint64_t size = 0;
  File file = OpenRegularFile(path, size);
  if (!file) return std::string(kMsgReadFileError);
  if (size > kImageBufferSize) return std::string(kMsgFirmwareTooLarge);
  // One read of the size found; a file that shrank meanwhile gives a shorter image.
  image.length_ = std::fread(image.buffer_.get(), 1, static_cast<std::size_t>(size), file.get());
  file.reset();
  if (image.length_ < kChipTagSize || !IsChipTag(image.chipTag())) {
    return std::string(kMsgImageIncomplete);
  }
  return {};
}

}  // namespace brennor
