#include "key_watch/typing_model.h"

#include <algorithm>
#include <string>

#include "key_watch/us_keyboard.h"

namespace key_watch {
namespace {

constexpr std::uint8_t kSourceBlock = 0x31;
constexpr std::uint8_t kSourceIdentifier = 0x33;
constexpr std::uint8_t kReverseMark = 0x48;
constexpr std::uint8_t kBitsMark = 0x60;
constexpr std::uint8_t kFormatDecimal = 0x9F;
constexpr std::uint8_t kFormatAscii = 0x50;

using Bytes = std::vector<std::uint8_t>;

// [start, start + count) within `size`; a count of 0 reaches the end.
std::pair<std::size_t, std::size_t> Range(std::size_t size, std::uint8_t start,
                                          std::uint8_t count) {
  const std::size_t from = std::min<std::size_t>(start, size);
  const std::size_t to = count == 0 ? size : std::min<std::size_t>(from + count, size);
  return {from, to};
}

// `count` bits from bit `start` (bit 0 is the top bit of the first byte), right-aligned in
// whole bytes; a count of 0 takes every bit from `start` on.
Bytes TakeBits(const Bytes& data, std::uint8_t start, std::uint8_t count) {
  const std::size_t total = data.size() * 8;
  const std::size_t from = std::min<std::size_t>(start, total);
  const std::size_t bits = count == 0 ? total - from : std::min<std::size_t>(count, total - from);
  Bytes out((bits + 7) / 8, 0);
  for (std::size_t i = 0; i < bits; ++i) {
    const std::size_t source = from + i;
    const bool set = (data[source / 8] >> (7 - source % 8)) & 1u;
    const std::size_t target = out.size() * 8 - bits + i;
    if (set) out[target / 8] |= static_cast<std::uint8_t>(1u << (7 - target % 8));
  }
  return out;
}

// The bytes as one unsigned number, most significant byte first, in decimal.
std::string DecimalText(Bytes number) {
  std::string digits;
  while (std::any_of(number.begin(), number.end(), [](std::uint8_t b) { return b != 0; })) {
    unsigned remainder = 0;
    for (auto& byte : number) {
      const unsigned value = remainder * 256 + byte;
      byte = static_cast<std::uint8_t>(value / 10);
      remainder = value % 10;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
  }
  return digits.empty() ? "0" : digits;
}

// The text one Output Info types; nullopt for a format byte the model does not know.
std::optional<std::string> FormatText(const Bytes& bytes, std::uint8_t format) {
  if (format == kFormatDecimal) return bytes.empty() ? std::string() : DecimalText(bytes);
  if (format == kFormatAscii) {
    std::string text;
    // Bytes without a key on the keyboard are not typed.
    for (const auto b : bytes) {
      if (b >= 0x20 && b <= 0x7E) text += static_cast<char>(b);
    }
    return text;
  }
  if ((format & 0xF5) != 0x20) return std::nullopt;
  const bool reverse = (format & 0x08) != 0;
  const char* digits = (format & 0x02) != 0 ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  const auto append = [&](std::uint8_t b) {
    text += digits[b >> 4];
    text += digits[b & 0x0F];
  };
  if (reverse) {
    std::for_each(bytes.rbegin(), bytes.rend(), append);
  } else {
    std::for_each(bytes.begin(), bytes.end(), append);
  }
  return text;
}

}  // namespace

std::vector<Stroke> TypeCard(const std::vector<std::vector<std::uint8_t>>& scripts,
                             std::span<const std::uint8_t> uid) {
  std::vector<Stroke> strokes;
  // Output Reverse and Output Bits change the identifier for the instructions after them.
  Bytes identifier(uid.begin(), uid.end());
  for (const auto& s : scripts) {
    if (s.empty()) continue;
    const std::uint8_t code = s[0];
    // Reads of blocks, of an EMV number or of a CPU card fail on a card with a UID only.
    if (code == 0x2A || code == 0x2B || code == 0x51 || code == 0x61 || code == 0x71 ||
        code == 0x81 || code == kSourceBlock || code == kSourceBlock + 0x10) {
      break;
    }
    if (code == 0x30 && s.size() >= 3 && s[1] == 0x30) {
      strokes.push_back({s[2], false});
    } else if (code == kSourceIdentifier + 0x10 && s.size() >= 4 && s[1] == kReverseMark) {
      const auto [from, to] = Range(identifier.size(), s[2], s[3]);
      std::reverse(identifier.begin() + static_cast<std::ptrdiff_t>(from),
                   identifier.begin() + static_cast<std::ptrdiff_t>(to));
    } else if (code == kSourceIdentifier + 0x10 && s.size() >= 5 && s[1] == kBitsMark) {
      identifier = TakeBits(identifier, s[2], s[3]);
    } else if (code == kSourceIdentifier && s.size() >= 4) {
      const auto [from, to] = Range(identifier.size(), s[2], s[3]);
      const auto text = FormatText(Bytes(identifier.begin() + static_cast<std::ptrdiff_t>(from),
                                         identifier.begin() + static_cast<std::ptrdiff_t>(to)),
                                   s[1]);
      if (!text) continue;
      for (const char c : *text) {
        if (const auto key = UsKeyForChar(c)) strokes.push_back({key->usage, key->shift});
      }
    }
  }
  return strokes;
}

std::vector<KeyboardReport> KeyReports(std::span<const Stroke> strokes) {
  std::vector<KeyboardReport> reports;
  for (const auto& stroke : strokes) {
    KeyboardReport pressed{};
    pressed[0] = stroke.shift ? 0x02 : 0x00;  // left Shift
    pressed[2] = stroke.usage;
    reports.push_back(pressed);
    reports.push_back(KeyboardReport{});
  }
  return reports;
}

std::vector<KeyEvent> ReportEvents(const KeyboardReport& before, const KeyboardReport& after,
                                   std::chrono::microseconds time) {
  std::vector<KeyEvent> events;
  for (int bit = 0; bit < 8; ++bit) {
    const bool was = (before[0] >> bit) & 1u;
    const bool is = (after[0] >> bit) & 1u;
    if (was != is) {
      events.push_back({ModifierCode(bit), is ? KeyAction::kPress : KeyAction::kRelease, time});
    }
  }
  const auto holds = [](const KeyboardReport& r, std::uint8_t usage) {
    return std::find(r.begin() + 2, r.end(), usage) != r.end();
  };
  for (std::size_t i = 2; i < before.size(); ++i) {
    const std::uint8_t usage = before[i];
    if (usage != 0 && !holds(after, usage) && CodeForUsage(usage) != 0) {
      events.push_back({CodeForUsage(usage), KeyAction::kRelease, time});
    }
  }
  for (std::size_t i = 2; i < after.size(); ++i) {
    const std::uint8_t usage = after[i];
    if (usage != 0 && !holds(before, usage) && CodeForUsage(usage) != 0) {
      events.push_back({CodeForUsage(usage), KeyAction::kPress, time});
    }
  }
  return events;
}

}  // namespace key_watch
