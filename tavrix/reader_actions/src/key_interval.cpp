/*
 * Reads and sets a reader's key interval. Both device actions open the chosen reader and read its
 * parameters first; setting then writes the new interval, with a separate message for each step
 * that fails.
 */
#include "reader_actions/key_interval.h"

#include <cstdint>

#include "reader_link/hex_codec.h"
#include "reader_link/number_text.h"

namespace tavrix {

std::optional<std::string> ClampIntervalText(std::string_view boxText) {
  // 300 and -1 both come back as "255", while 42 gives nullopt.
  const std::int32_t value = reader_link::ReadNumber(reader_link::RemoveBlanksAndTabs(boxText));
  // Taken unsigned, a negative number is above 255 as well.
  if (static_cast<std::uint32_t>(value) > 255u) return std::string("255");
  return std::nullopt;
}

reader_link::Outcome SetKeyInterval(const ReaderAccess& access, std::string_view boxText) {
  auto opened = OpenChosenReader(access);
  if (!opened) return opened;
  auto& device = *opened.device;

  // The write command carries interval and slot together, so the slot must be known before
  // writing.
  const auto parameters = SendReadParameters(device);
  if (!parameters) return reader_link::Outcome::Failure(parameters, kMsgReadParameterErr);
  // The reader's script slot is written back as it was.
  if (const reader_link::Outcome written =
          SendWriteParameters(device, reader_link::ReadNumberByte(boxText), parameters.slot);
      !written) {
    return reader_link::Outcome::Failure(written, kMsgSetParameterErr);
  }
  return reader_link::Outcome::Success(std::string(kMsgSetTimeOk));
}

KeyIntervalRead ReadKeyInterval(const ReaderAccess& access) {
  KeyIntervalRead read;
  auto opened = OpenChosenReader(access);
  read.opened = opened;
  if (!opened) return read;
  // A failed read leaves interval empty while opened still reports success.
  if (const auto parameters = SendReadParameters(*opened.device)) {
    read.interval = parameters.interval;
  }
  return read;
}

}  // namespace tavrix
