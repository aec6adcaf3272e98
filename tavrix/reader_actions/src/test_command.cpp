#include "reader_actions/test_command.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "reader_link/hex_codec.h"
#include "reader_link/reader_frame.h"

namespace tavrix {

using reader_link::SharedHexCodec;

CmdPreview PreviewCommand(std::string_view cmdText) {
  const std::string digits = reader_link::RemoveBlanksAndTabs(cmdText);
  if (digits.size() % 2 != 0) {
    return {reader_link::Outcome::Failure(reader_link::FailureKind::kBadInput, kMsgCmdLengthErr),
            {},
            {}};
  }
  std::vector<std::uint8_t> bytes;
  SharedHexCodec().HexTextToBytes(digits, bytes);
  // Header bytes 1-3 as "00", L and "00". The check byte covers L's low byte, as it stands
  // in the frame; the header shows L whole (three digits for text too long to send).
  const std::size_t length = bytes.size() + 3;
  auto check = static_cast<std::uint8_t>(length & 0xFF);
  for (auto b : bytes) check = static_cast<std::uint8_t>(check ^ b);
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%02zX", length);
  std::string header = std::string("00") + buffer + "00";
  std::snprintf(buffer, sizeof buffer, "%02X", check);
  return {reader_link::Outcome::Success({}), std::move(header), buffer};
}

SendResult SendTestCommand(const ReaderAccess& access, std::string_view cmdText) {
  std::vector<std::uint8_t> bytes;
  SharedHexCodec().HexTextToBytes(reader_link::RemoveBlanksAndTabs(cmdText), bytes);
  // More than one report holds: refuse before anything is opened or sent.
  const auto frame = reader_link::BuildRawFrame(bytes);
  if (!frame) {
    return {reader_link::Outcome::Failure(reader_link::FailureKind::kBadInput, kMsgCmdTooLong),
            std::nullopt};
  }
  auto opened = OpenChosenReader(access);
  if (!opened) return {opened, std::nullopt};
  reader_link::Report response{};
  if (const reader_link::Outcome exchanged =
          reader_link::ExchangeFrame(*opened.device, *frame, response);
      !exchanged) {
    // Any answer is shown as it came, so only a failed exchange fails.
    return {reader_link::Outcome::Failure(exchanged, kMsgSendErr), std::nullopt};
  }
  // Show the length field through the check byte, never past the 64 report bytes.
  const std::size_t shown = std::min<std::size_t>(reader_link::FrameLength(response) + 1u, 64u);
  return {reader_link::Outcome::Success(kMsgSendOk),
          SharedHexCodec().BytesToHexText(response.data() + 1, shown)};
}

}  // namespace tavrix
