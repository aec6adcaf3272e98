/*
 * Checks, loads and hashes firmware files. ChooseFile looks only at whether the file opens and at
 * its size; LoadImage opens the path again, fills the image's fixed buffer and then requires a
 * known tag in the last four bytes. The digest functions work on bytes already in memory, except
 * FileSha256, which reads the file through FileImageBytes.
 */
#include "brennor/firmware_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "reader_link/native_text.h"
#include "reader_link/regular_file.h"
#include "reader_link/sha256.h"

namespace brennor {

namespace {

constexpr std::array<ChipTag, 3> kChipTags{{
    {'C', 'S', '3', '2'},
    {'N', '3', '2', ' '},
    {'N', '3', '2', 'G'},
}};

}  // namespace

// The trailing parentheses zero the buffer. Its size never changes, so LoadImage must check a
// file's size before reading.
FirmwareImage::FirmwareImage() : buffer_(new std::uint8_t[kImageBufferSize]()) {}

ChipTag FirmwareImage::chipTag() const {
  ChipTag tag{};
  // Without this check a shorter length would wrap around in the subtraction. For 1000 bytes the
  // copy starts at 996.
  if (length_ >= kChipTagSize)
    std::memcpy(tag.data(), buffer_.get() + length_ - kChipTagSize, kChipTagSize);
  return tag;
}

FirmwareImage& ProgramImage() {
  static FirmwareImage image;
  return image;
}

bool IsChipTag(std::span<const std::uint8_t> lastFour) {
  // std::equal below reads four bytes from `lastFour`, so other sizes must leave first.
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

reader_link::Outcome LoadImage(const std::string& path, FirmwareImage& image) {
  if (path.empty())
    return reader_link::Outcome::Failure(reader_link::FailureKind::kBadInput, kMsgPleaseOpenFile);
  reader_link::RegularFile file = reader_link::OpenRegularFile(path);
  if (!file)
    return reader_link::Outcome::Failure(reader_link::FailureKind::kFile, kMsgReadFileError);
  // Keeps the read inside the buffer: 4194304 bytes pass, 4194305 do not. Failures up to here
  // leave the previous image in place.
  if (file.size > kImageBufferSize)
    return reader_link::Outcome::Failure(reader_link::FailureKind::kBadInput, kMsgFirmwareTooLarge);
  // One read of the size found; a file that shrank meanwhile gives a shorter image.
  image.length_ =
      std::fread(image.buffer_.get(), 1, static_cast<std::size_t>(file.size), file.file.get());
  file.file.reset();
  // By now the buffer and length are replaced, so a failure here leaves the rejected bytes in
  // `image`.
  if (image.length_ < kChipTagSize || !IsChipTag(image.chipTag())) {
    return reader_link::Outcome::Failure(reader_link::FailureKind::kBadInput, kMsgImageIncomplete);
  }
  return reader_link::Outcome::Success({});
}

std::string ImageDigestLine(std::span<const std::uint8_t> image) {
  return "Image: " + std::to_string(image.size()) + " bytes, SHA-256 " +
         reader_link::Sha256Hex(image);
}

bool IsSha256Text(std::string_view text) {
  // The cast matters because isxdigit is undefined for negative char values.
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

reader_link::Outcome CheckImageDigest(std::span<const std::uint8_t> image,
                                      std::string_view expectedHex) {
  std::string expected(expectedHex);
  // Lower-casing lets a digest given in capitals match; the mismatch message shows this form too.
  std::transform(expected.begin(), expected.end(), expected.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  const std::string found = reader_link::Sha256Hex(image);
  if (found == expected) return reader_link::Outcome::Success({});
  return reader_link::Outcome::Failure(
      reader_link::FailureKind::kBadInput,
      "Image digest mismatch: expected " + expected + ", found " + found);
}

std::optional<std::vector<std::uint8_t>> FileImageBytes(const std::string& path) {
  std::ifstream file(reader_link::NativePath(path), std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  char chunk[65536];
  // The last read usually comes up short and fails, yet gcount still counts its bytes: 70000 bytes
  // arrive as 65536 and then 4464.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + file.gcount());
    // Checked after each chunk, so an oversized file is not read to its end.
    if (bytes.size() > kImageBufferSize) return std::nullopt;
  }
  // Reaching the end sets only the eof and fail bits; bad means a real read error. An empty file
  // gives an empty vector, not nullopt.
  if (file.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::string> FileSha256(const std::string& path) {
  const auto bytes = FileImageBytes(path);
  if (!bytes) return std::nullopt;
  return reader_link::Sha256Hex(*bytes);
}

}  // namespace brennor
