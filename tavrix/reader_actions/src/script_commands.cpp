/*
 * Each sender hands one command byte with its data to SendNamedCommand and returns that outcome.
 * The device must already be open, and nothing here opens, waits or retries.
 */
#include "reader_actions/script_commands.h"

#include <array>
#include <cstdint>

#include "reader_link/reader_frame.h"

namespace tavrix {
namespace {
constexpr std::array<std::uint8_t, 2> kScriptsKey = {0xA5, 0x01};
}  // namespace

reader_link::Outcome SendDeleteScripts(reader_link::HidDevice& device) {
  return reader_link::SendNamedCommand(device, reader_link::cmd::kDeleteScripts, kScriptsKey);
}

reader_link::Outcome SendStartScripts(reader_link::HidDevice& device) {
  return reader_link::SendNamedCommand(device, reader_link::cmd::kStartScripts, kScriptsKey);
}

reader_link::Outcome SendWriteParameters(reader_link::HidDevice& device, std::uint8_t interval,
                                         std::uint8_t slot) {
  // The zero keeps the slot in frame byte 7, two after the interval.
  const std::array<std::uint8_t, 3> parameters = {interval, 0x00, slot};
  return reader_link::SendNamedCommand(device, reader_link::cmd::kWriteParameters, parameters);
}

ReaderParameters SendReadParameters(reader_link::HidDevice& device) {
  reader_link::Report response{};
  ReaderParameters read{
      reader_link::SendNamedCommand(device, reader_link::cmd::kReadParameters, {}, &response)};
  // In the answer 00 00 07 00 E1 10 00 01, byte 5 gives interval 16 and byte 7 slot 1.
  if (read) {
    read.interval = response[5];
    read.slot = response[7];
  }
  return read;
}

}  // namespace tavrix
