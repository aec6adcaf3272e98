#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reader_actions/reader_access.h"
#include "reader_actions/script_commands.h"
#include "reader_link/outcome.h"

namespace tavrix {

inline constexpr std::string_view kMsgReadParameterErr = "Read Parameter Err!";
inline constexpr std::string_view kMsgSetTimeOk = "Set Time Success!";

// OnKillFocusInterval: the text the box must show after losing focus, or nullopt to leave it
// as typed.
std::optional<std::string> ClampIntervalText(std::string_view boxText);

// OnSetTime: reads the reader's parameters and writes the interval back with the script slot
// unchanged; returns the status message.
reader_link::Outcome SetKeyInterval(const ReaderAccess& access, std::string_view boxText);

// The key interval of the chosen reader, as `watch` shows it beside the pauses: `opened` fails
// with its message when the reader could not be opened; `interval` is empty when the reader
// did not answer read parameters.
struct KeyIntervalRead {
  reader_link::Outcome opened;
  std::optional<std::uint8_t> interval;
};
KeyIntervalRead ReadKeyInterval(const ReaderAccess& access);

}  // namespace tavrix
