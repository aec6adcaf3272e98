#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace reader_link {

// Text from outside (a device's name, a location, a recording) as one safe piece of a terminal
// line: printable UTF-8 stays as it is; control characters (C0, DEL, C1), the line and
// paragraph separators, the marks that reorder text and bytes that are not UTF-8 are shown
// escaped (`\t`, `\n`, `\r`, `\x1b`, `\u202e`), so nothing reaches the terminal as a command
// and one row stays one line.
std::string EscapeForTerminal(std::string_view text);

// `text` as a JSON string, quotes included, escaping what EscapeForTerminal escapes: control
// characters (C0, DEL, C1), the line and paragraph separators and the marks that reorder text
// as `\t`, `\n`, `\r` or `\u00XX`/`\uXXXX`, besides `\"` and `\\`. A byte that is not UTF-8
// is written `\udcXX` (XX the byte): no UTF-8 text holds such a code, so two different byte
// strings never give the same JSON string, and the bytes can be had back.
std::string JsonString(std::string_view text);

// At most about `limit` characters of `text`: a longer one keeps its first `limit` bytes (not
// splitting a UTF-8 character) and ends with a mark saying how much was left out.
std::string CutForLine(std::string_view text, std::size_t limit = 200);

}  // namespace reader_link
