#include "script_files/script_reader.h"

#include <string>

#include "reader_link/hex_codec.h"
#include "reader_link/reader_frame.h"

namespace tavrix {
namespace {

// The first character, or the second when the first is a slash; '\0' when there is none.
char RecordType(std::string_view text) {
  if (text.empty()) return '\0';
  if (text[0] != '/') return text[0];
  return text.size() > 1 ? text[1] : '\0';
}

// Everything after the five-character head, without blanks, tabs and line ends.
std::string Payload(std::string_view line) {
  std::string digits;
  if (line.size() <= 5) return digits;
  for (const char c : line.substr(5)) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') digits.push_back(c);
  }
  return digits;
}

// Cuts the line at the front: up to and including its line feed, or its first `limit`
// characters when it is longer and `cutLongLines` is set. Text that ends before a line feed
// is a last line as if one followed it (editors often save files that way), under the same
// limit. Nullopt when no text is left, or when the line is longer than `limit` and may not
// be cut.
std::optional<std::string_view> CutLine(std::string_view& text, std::size_t limit,
                                        bool cutLongLines) {
  const auto lineFeed = text.substr(0, limit).find('\n');
  std::size_t length = 0;
  if (lineFeed != std::string_view::npos) {
    length = lineFeed + 1;
  } else if (cutLongLines && text.size() >= limit) {
    length = limit;
  } else if (!text.empty() && text.size() < limit) {
    length = text.size();  // the limit counts the line feed this line lacks
  } else {
    return std::nullopt;
  }
  const auto line = text.substr(0, length);
  text.remove_prefix(length);
  return line;
}

enum class CommandRecord { kFrame, kAllZero, kTooLong };

CommandRecord BuildScriptFrame(std::string_view line, reader_link::Report& frame) {
  frame.fill(0);
  if (line.size() < 5 || line[4] != ':') return CommandRecord::kAllZero;
  const std::string digits = Payload(line);
  if (digits.empty() || digits.size() % 2 != 0) return CommandRecord::kAllZero;
  if (digits.size() / 2 > reader_link::kMaxCommandData) return CommandRecord::kTooLong;
  std::vector<std::uint8_t> data;
  reader_link::SharedHexCodec().HexTextToBytes(digits, data);
  frame = *reader_link::BuildCommandFrame(reader_link::cmd::kLoadScript, data);
  return CommandRecord::kFrame;
}

}  // namespace

std::size_t CountScripts(std::string_view text) {
  // The record reader's own rule, so every command record it will read is counted and sent.
  std::size_t count = 0;
  while (!text.empty()) {
    if (RecordType(text) == 'S' && ++count == kMaxScriptsPerLoad) break;
    const auto lineFeed = text.find('\n');
    if (lineFeed == std::string_view::npos) break;
    text.remove_prefix(lineFeed + 1);
  }
  return count;
}

std::optional<Script> ReadNextScript(std::string_view& text) {
  Script script;

  // The command: skip lines up to the first command or response record.
  for (;;) {
    const char type = RecordType(text);
    const auto line = CutLine(text, kCommandLineLimit, true);
    if (!line) return std::nullopt;
    if (type == 'R') break;  // no command: the all-zero frame meets the next response
    if (type == 'S') {
      if (BuildScriptFrame(*line, script.frame) == CommandRecord::kTooLong) return std::nullopt;
      break;
    }
  }

  // The expected response: every line read here must fit 256 characters.
  for (;;) {
    const char type = RecordType(text);
    const auto line = CutLine(text, kResponseLineLimit, false);
    if (!line) return std::nullopt;
    if (type != 'R') continue;
    const std::string digits = Payload(*line);
    if (digits.empty() || (digits.size() + 1) / 2 > kMaxExpectedBytes) return std::nullopt;
    reader_link::SharedHexCodec().HexTextToBytes(digits, script.expected);
    return script;
  }
}

}  // namespace tavrix
