#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "reader_link/hid.h"
#include "reader_link/report.h"

namespace reader_link {

inline constexpr std::size_t kMaxCommandData = 59;  // L + 1 <= 64
inline constexpr std::size_t kMaxRawCommand = 60;   // code and data together

namespace cmd {
inline constexpr std::uint8_t kReadParameters = 0xE1;
inline constexpr std::uint8_t kWriteParameters = 0xE2;
inline constexpr std::uint8_t kDeleteScripts = 0xE3;
inline constexpr std::uint8_t kLoadScript = 0xE4;
inline constexpr std::uint8_t kStartScripts = 0xE5;
inline constexpr std::uint8_t kEnterIsp = 0xF2;
}  // namespace cmd

std::uint8_t XorCheckByte(const std::uint8_t* data, std::size_t count);

// Frame with L = 3 + n over n typed bytes (code first, then data); nullopt when n > 60.
std::optional<Report> BuildRawFrame(std::span<const std::uint8_t> codeAndData);
// Frame for a command code and its data; nullopt when the data exceeds 59 bytes.
std::optional<Report> BuildCommandFrame(std::uint8_t code, std::span<const std::uint8_t> data);

// One output report, then (only if that succeeded) one input report into a zeroed buffer.
// Fails as the transport did (kDeviceIo, the system's words).
Outcome ExchangeFrame(HidDevice& device, const Report& report, Report& response);

// The success rule of named commands: both calls succeeded and byte 4 echoes the code.
// kBadInput when the data does not fit a frame, kReaderRefused when the answer is not the
// command's, else as ExchangeFrame.
Outcome SendNamedCommand(HidDevice& device, std::uint8_t code, std::span<const std::uint8_t> data,
                         Report* response = nullptr);

// Frame length L from bytes 1-2 of a report (big-endian).
inline std::uint16_t FrameLength(const Report& r) {
  return static_cast<std::uint16_t>((r[1] << 8) | r[2]);
}

}  // namespace reader_link
