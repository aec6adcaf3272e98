#include "brennor/firmware_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "reader_link/regular_file.h"

namespace brennor {

namespace {

constexpr std::array<ChipTag, 3> kChipTags{{
    {'C', 'S', '3', '2'},
    {'N', '3', '2', ' '},
    {'N', '3', '2', 'G'},
}};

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

std::string ChooseFile(const std::string& path) {
  const reader_link::RegularFile file = reader_link::OpenRegularFile(path);
  if (!file) return std::string(kMsgOpenFileNull);
  if (file.size > kImageBufferSize) return std::string(kMsgFirmwareTooLarge);
  return "Open file successful!     file size:  " + std::to_string(file.size) + "  bytes";
}

std::string LoadImage(const std::string& path, FirmwareImage& image) {
  if (path.empty()) return std::string(kMsgPleaseOpenFile);
  reader_link::RegularFile file = reader_link::OpenRegularFile(path);
  if (!file) return std::string(kMsgReadFileError);
  if (file.size > kImageBufferSize) return std::string(kMsgFirmwareTooLarge);
  // One read of the size found; a file that shrank meanwhile gives a shorter image.
  image.length_ =
      std::fread(image.buffer_.get(), 1, static_cast<std::size_t>(file.size), file.file.get());
  file.file.reset();
  if (image.length_ < kChipTagSize || !IsChipTag(image.chipTag())) {
    return std::string(kMsgImageIncomplete);
  }
  return {};
}

}  // namespace brennor
