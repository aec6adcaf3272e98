#include "reader_actions/key_interval.h"

#include <cstdint>

#include "reader_link/hex_codec.h"
#include "reader_link/number_text.h"
#include "reader_link/reader_frame.h"

namespace tavrix {

std::optional<std::string> ClampIntervalText(std::string_view boxText) {
  const std::int32_t value = reader_link::ReadNumber(reader_link::RemoveBlanksAndTabs(boxText));
  // Taken unsigned, a negative number is above 255 as well.
  if (static_cast<std::uint32_t>(value) > 255u) return std::string("255");
  return std::nullopt;
}

reader_link::Outcome SetKeyInterval(const ReaderAccess& access, std::string_view boxText) {
  auto opened = OpenChosenReader(access);
  if (!opened) return opened;
  auto& device = *opened.device;

  reader_link::Report parameters{};
  if (const reader_link::Outcome read =
          reader_link::SendNamedCommand(device, reader_link::cmd::kReadParameters, {}, &parameters);
      !read) {
    return reader_link::Outcome::Failure(read, kMsgReadParameterErr);
  }
  // Byte 7 is the reader's script slot, written back as it was.
  if (const reader_link::Outcome written =
          SendWriteParameters(device, reader_link::ReadNumberByte(boxText), parameters[7]);
      !written) {
    return reader_link::Outcome::Failure(written, kMsgSetParameterErr);
  }
  return reader_link::Outcome::Success(std::string(kMsgSetTimeOk));
}

}  // namespace tavrix
