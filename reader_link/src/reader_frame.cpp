/*
 * Builds reader commands as fixed-size reports and exchanges them with a device. A named command
 * becomes raw bytes, then a frame with length and check byte, and its answer is accepted only if
 * it repeats the command code.
 */
#include "reader_link/reader_frame.h"

#include <algorithm>
#include <vector>

namespace reader_link {

std::uint8_t XorCheckByte(const std::uint8_t* data, std::size_t count) {
  std::uint8_t x = 0;
  for (std::size_t i = 0; i < count; ++i) x = static_cast<std::uint8_t>(x ^ data[i]);
  return x;
}

std::optional<Report> BuildRawFrame(std::span<const std::uint8_t> codeAndData) {
  if (codeAndData.size() > kMaxRawCommand) return std::nullopt;
  Report r{};
  // The length counts its own two bytes, the zero after them and the payload. A lone code gives 4:
  // it sits at index 4 and the check byte over indexes 1 to 4 at index 5.
  const auto length = static_cast<std::uint16_t>(codeAndData.size() + 3);
  r[1] = static_cast<std::uint8_t>(length >> 8);
  r[2] = static_cast<std::uint8_t>(length & 0xFF);
  r[3] = 0x00;
  std::copy(codeAndData.begin(), codeAndData.end(), r.begin() + 4);
  r[length + 1u] = XorCheckByte(r.data() + 1, length);
  return r;
}

std::optional<Report> BuildCommandFrame(std::uint8_t code, std::span<const std::uint8_t> data) {
  if (data.size() > kMaxCommandData) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(data.size() + 1);
  bytes.push_back(code);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return BuildRawFrame(bytes);
}

Outcome ExchangeFrame(HidDevice& device, const Report& report, Report& response) {
  if (auto sent = device.SendOutputReport(report); !sent) return sent;
  // Clears what an earlier exchange left before the new answer is read.
  response.fill(0);
  return device.GetInputReport(response);
}

Outcome SendNamedCommand(HidDevice& device, std::uint8_t code, std::span<const std::uint8_t> data,
                         Report* response) {
  const auto frame = BuildCommandFrame(code, data);
  if (!frame) return Outcome::Failure(FailureKind::kBadInput, "The command does not fit a frame");
  Report in{};
  auto exchanged = ExchangeFrame(device, *frame, in);
  // Copied before the checks, so the caller can also look at a refused answer.
  if (response != nullptr) *response = in;
  if (!exchanged) return exchanged;
  if (in[4] != code) {
    return Outcome::Failure(FailureKind::kReaderRefused, "The reader refused the command");
  }
  return Outcome::Success({});
}

}  // namespace reader_link
