#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "reader_link/report.h"

namespace tavrix {

inline constexpr std::size_t kMaxScriptTextBytes = 65534;
inline constexpr std::size_t kMaxScriptsPerLoad = 4000;
inline constexpr std::size_t kCommandLineLimit = 1025;
inline constexpr std::size_t kResponseLineLimit = 256;  // line feed included
inline constexpr std::size_t kMaxExpectedBytes = 62;    // input report bytes 3 to 64

// One script of a script file: the Load Script frame (all zero for a malformed command
// record) and the bytes the reader's input report must hold from byte 3 on.
struct Script {
  reader_link::Report frame{};
  std::vector<std::uint8_t> expected;
};

// Command records (lines beginning with 'S', or with '/' and 'S'), at most 4,000.
std::size_t CountScripts(std::string_view text);

// Takes the next script from the front of `text`, consuming every line it reads. Nullopt
// when the script cannot be read: a line over 256 characters (line feed counted, or 255
// without one at the end of the text) while looking for the response, text ending before a
// response record, a command of more than 59 data bytes, or a response record with no bytes
// or more than 62.
std::optional<Script> ReadNextScript(std::string_view& text);

}  // namespace tavrix
