/*
 * Reads the state file strictly, line by line, into one SimReaderState per reader, and copies such
 * a state into a model. An unknown key or a malformed value rejects the whole text, so no partial
 * result is returned.
 */
#include "reader_sim/sim_state_read.h"

#include <charconv>
#include <string>

namespace reader_sim {
namespace {

// The whole text must be digits: from_chars takes no sign or leading space for an unsigned value,
// and ptr != end catches "12x". Overflow and values above most also give nullopt.
std::optional<unsigned> Number(std::string_view text, unsigned most) {
  unsigned value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || ptr != end || value > most) return std::nullopt;
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Upper-case hex, two digits a byte, at most one Load Script's data.
std::optional<std::vector<std::uint8_t>> ScriptBytes(std::string_view text) {
  // A normal frame's length is at most 63, four of which are not data, which leaves 59 bytes or
  // 118 digits.
  if (text.empty() || text.size() % 2 != 0 || text.size() > 2 * 59) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

// "LEN SHA256" (64 lower-case hex digits) or "0 -".
bool ImageWords(std::string_view text) {
  const auto blank = text.find(' ');
  if (blank == std::string_view::npos) return false;
  const auto length = Number(text.substr(0, blank), 1u << 24);
  const std::string_view digest = text.substr(blank + 1);
  if (!length) return false;
  if (*length == 0) return digest == "-";
  return digest.size() == 64 &&
         digest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::optional<std::vector<SimReaderState>> ParseSimState(std::string_view text) {
  // The largest file a run writes: 16 readers of 4,000 scripts.
  if (text.size() > 16 * 4000 * 128 || text.empty() || text.back() != '\n') return std::nullopt;
  std::vector<SimReaderState> readers;
  bool inBlock = false;
  // The text ends in a newline, so find succeeds on each pass; npos + 1 would wrap to 0 and the
  // loop would not advance.
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.empty()) {
      if (!inBlock) return std::nullopt;
      inBlock = false;
      continue;
    }
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, blank);
    const std::string_view value = line.substr(blank + 1);
    if (!inBlock) {
      // A malformed number is nullopt, which never equals the expected row, so this one comparison
      // also enforces rows 1, 2, 3 and so on.
      if (key != "reader" || Number(value, 16) != readers.size() + 1) return std::nullopt;
      readers.emplace_back();
      inBlock = true;
      continue;
    }
    // Lines within a block may come in any order. A missing one leaves its default, a repeated one
    // overwrites the earlier value, and script lines add up.
    SimReaderState& reader = readers.back();
    if (key == "mode") {
      if (value != "normal" && value != "boot") return std::nullopt;
      reader.bootMode = value == "boot";
    } else if (key == "location") {
      // Only "none" is written: a reader with a location is at sim-N, N its row.
      if (value != "none") return std::nullopt;
      reader.located = false;
    } else if (key == "interval" || key == "slot") {
      const auto number = Number(value, 255);
      if (!number) return std::nullopt;
      (key == "interval" ? reader.interval : reader.slot) = static_cast<std::uint8_t>(*number);
    } else if (key == "started") {
      if (value != "0" && value != "1") return std::nullopt;
      reader.started = value == "1";
    } else if (key == "script") {
      auto bytes = ScriptBytes(value);
      if (!bytes || reader.scripts.size() >= 4000) return std::nullopt;
      reader.scripts.push_back(std::move(*bytes));
    } else if (key == "image") {
      if (!ImageWords(value)) return std::nullopt;
      reader.image = value;
    } else {
      return std::nullopt;
    }
  }
  // The last block must still be open, so a trailing empty line is refused.
  if (!inBlock) return std::nullopt;
  return readers;
}

void ApplySimState(const SimReaderState& state, SimReaderModel& reader) {
  reader.interval = state.interval;
  reader.slot = state.slot;
  reader.started = state.started;
  reader.scripts = state.scripts;
  // Only the line is kept, not the bytes; an empty string makes FormatSimState write "0 -" again.
  reader.keptImage = state.image == "0 -" ? std::string() : state.image;
}

}  // namespace reader_sim
