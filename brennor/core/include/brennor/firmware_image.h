#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader_link/outcome.h"

namespace brennor {

// The largest image the reader's flash takes; a file of exactly this size is accepted.
inline constexpr std::size_t kImageBufferSize = 4194304;
inline constexpr std::size_t kChipTagSize = 4;
using ChipTag = std::array<std::uint8_t, kChipTagSize>;

inline constexpr std::string_view kMsgOpenFileFailure = "Open file failure!";
inline constexpr std::string_view kMsgOpenFileNull = "Open file Null!";
inline constexpr std::string_view kMsgFirmwareTooLarge = "Firmware size must be less than 4M!";
inline constexpr std::string_view kMsgPleaseOpenFile = "Please open *.cvok file!";
inline constexpr std::string_view kMsgReadFileError = "Read File Error!";
inline constexpr std::string_view kMsgImageIncomplete = "*.cvok file is incomplete!!!";

// The image buffer and the number of bytes the last load read into it. The buffer is always
// kImageBufferSize bytes; only the first `length` bytes are the image.
class FirmwareImage {
 public:
  FirmwareImage();

  std::span<const std::uint8_t> bytes() const { return {buffer_.get(), length_}; }
  std::size_t length() const { return length_; }
  // The image's last 4 bytes in file order (zeros while the image is shorter than that).
  ChipTag chipTag() const;

 private:
  friend reader_link::Outcome LoadImage(const std::string& path, FirmwareImage& image);
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t length_ = 0;
};

// The one program-wide image that the window and the command line load and download.
FirmwareImage& ProgramImage();

// True when the 4 bytes equal "CS32", "N32 " or "N32G" exactly (no case folding).
bool IsChipTag(std::span<const std::uint8_t> lastFour);

// The OpenFile step after the user chose `path` (the caller stores it as the path string;
// a cancelled dialog is kMsgOpenFileFailure, shown by the caller). Opens read-only, reads no
// contents, reports "Open file successful!     file size:  N  bytes" or a failure. The
// window shows the chosen path whatever the outcome: it is the path the next DownLoad uses.
std::string ChooseFile(const std::string& path);

// The load step of a download: reads the whole file at `path` into `image` and checks its
// chip tag. Not ok with the message to show on failure; ok with no message otherwise. The file is
// opened read-only and read again on every call.
reader_link::Outcome LoadImage(const std::string& path, FirmwareImage& image);

// What is about to be written, for the record and for comparing with the file's publisher:
// "Image: N bytes, SHA-256 HEX".
std::string ImageDigestLine(std::span<const std::uint8_t> image);

// Ok (no message) when `expectedHex` (64 hex digits, either case) is the image's SHA-256,
// otherwise not ok with "Image digest mismatch: expected E, found F".
reader_link::Outcome CheckImageDigest(std::span<const std::uint8_t> image,
                                      std::string_view expectedHex);

// True for 64 hex digits, as --expect-sha256 takes them.
bool IsSha256Text(std::string_view text);

// A file's contents; nullopt when it cannot be read or does not fit the image buffer.
std::optional<std::vector<std::uint8_t>> FileImageBytes(const std::string& path);

// The SHA-256 of a file's contents; nullopt when it cannot be read or does not fit the image
// buffer (no download would take it).
std::optional<std::string> FileSha256(const std::string& path);

}  // namespace brennor
