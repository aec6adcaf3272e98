#pragma once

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

}  // namespace tavrix
