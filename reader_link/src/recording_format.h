#pragma once

// The words and lines of the recording format that its writer, its reader and the replaying
// devices share. Internal to reader_link.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader_link/outcome.h"

namespace reader_link::recording_format {

// The value of `digits` upper-case hex digits at `word[at]`, or -1.
long HexAt(std::string_view word, std::size_t at, std::size_t digits);
// A line's words, split at every blank.
std::vector<std::string> Words(std::string_view line);
// The first `count` words, joined by blanks.
std::string Join(const std::vector<std::string>& words, std::size_t count);
std::string Hex4(std::uint16_t value);
// The word a recording gives a failed open's kind, and back.
const char* OpenFailureWord(FailureKind kind);
FailureKind OpenFailureOfWord(std::string_view word);
// How many words of an event the program decides (the rest is the device's answer).
std::size_t ComparedWords(std::string_view kind);
// Word `i`, or empty.
std::string At(const std::vector<std::string>& words, std::size_t i);
// A decimal number of at most `maxDigits` digits and no sign.
std::optional<std::uint64_t> Decimal(std::string_view word, std::size_t maxDigits);
// The row of an event: "-" (-1, the program's own thread) or a row of the device table.
std::optional<int> RowOfWord(std::string_view word);
// A line quoted in a message: escaped, and cut when long.
std::string Quoted(std::string_view line);

// An event line: time, row, then the event's words. Empty `why` when it is one.
struct EventLine {
  int row = 0;
  std::vector<std::string> words;  // from the kind on
  std::string why;
};
EventLine ReadEventLine(std::string_view line);

// Lines that are not events: the header's and the run's output and exit code.
bool IsOtherLine(std::string_view line);

}  // namespace reader_link::recording_format
