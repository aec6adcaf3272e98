/*
 * Sends three reader commands through SendNamedCommand and returns its result unchanged; deleting
 * and starting scripts carry the same two key bytes.
 */
#include "reader_link/script_commands.h"

#include <array>
#include <cstdint>

#include "reader_link/reader_frame.h"

namespace reader_link {
namespace {
constexpr std::array<std::uint8_t, 2> kScriptsKey = {0xA5, 0x01};
}  // namespace

bool SendDeleteScripts(HidDevice& device) {
  return SendNamedCommand(device, cmd::kDeleteScripts, kScriptsKey);
}

bool SendStartScripts(HidDevice& device) {
  return SendNamedCommand(device, cmd::kStartScripts, kScriptsKey);
}

bool SendWriteParameters(HidDevice& device, std::uint8_t interval, std::uint8_t slot) {
  // Interval 5 and slot 2 are sent as 05 00 02.
  const std::array<std::uint8_t, 3> parameters = {interval, 0x00, slot};
  return SendNamedCommand(device, cmd::kWriteParameters, parameters);
}

}  // namespace reader_link
