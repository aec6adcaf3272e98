#include "reader_sim/sim_typing.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace reader_sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Instruction codes and marks the reader acts on.
constexpr std::uint8_t kBlockData = 0x31;
constexpr std::uint8_t kIdentifier = 0x33;
constexpr std::uint8_t kIdentifierRange = kIdentifier + 0x10;
constexpr std::uint8_t kReverseMark = 0x48;
constexpr std::uint8_t kBitsMark = 0x60;
constexpr std::uint8_t kKeyValue = 0x30;
constexpr std::uint8_t kFormatDecimal = 0x9F;
constexpr std::uint8_t kFormatAscii = 0x50;

// Instructions that read what a card holding a UID only does not have: a CPU card reset, an
// EMV number, blocks of any card, and output of block data.
constexpr std::array<std::uint8_t, 8> kCardDataCodes{0x2A, 0x2B, 0x51,       0x61,
                                                     0x71, 0x81, kBlockData, kBlockData + 0x10};

constexpr std::uint8_t kLeftShift = 0x02;

// A usage of the Keyboard/Keypad page and whether Shift is held for it: the keys of a US
// keyboard, as the reader strikes them for each printable ASCII character.
struct Key {
  std::uint8_t usage;
  bool shift;
};

std::optional<Key> KeyFor(char c) {
  if (c >= 'a' && c <= 'z') return Key{static_cast<std::uint8_t>(0x04 + (c - 'a')), false};
  if (c >= 'A' && c <= 'Z') return Key{static_cast<std::uint8_t>(0x04 + (c - 'A')), true};
  if (c == '0') return Key{0x27, false};
  if (c >= '1' && c <= '9') return Key{static_cast<std::uint8_t>(0x1E + (c - '1')), false};
  if (c == ' ') return Key{0x2C, false};
  // Shifted digits row, then the keys from 0x2D to 0x38 plain and shifted (0x32 is not on a
  // US keyboard).
  constexpr std::string_view kShiftedDigits = "!@#$%^&*()";
  if (const auto at = kShiftedDigits.find(c); at != std::string_view::npos) {
    return Key{static_cast<std::uint8_t>(0x1E + at), true};
  }
  constexpr std::string_view kPlain = "-=[]\\_;'`,./";
  constexpr std::string_view kShifted = "_+{}|_:\"~<>?";
  for (std::size_t i = 0; i < kPlain.size(); ++i) {
    if (i == 5) continue;  // 0x32, the non-US hash key
    const auto usage = static_cast<std::uint8_t>(0x2D + i);
    if (kPlain[i] == c) return Key{usage, false};
    if (kShifted[i] == c) return Key{usage, true};
  }
  return std::nullopt;
}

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
    const std::size_t target = out.size() * 8 - bits + i;
    if ((data[source / 8] >> (7 - source % 8)) & 1u) {
      out[target / 8] |= static_cast<std::uint8_t>(1u << (7 - target % 8));
    }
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

// The text one Output Info types; nullopt for a format byte the reader does not know.
std::optional<std::string> FormatText(const Bytes& bytes, std::uint8_t format) {
  if (format == kFormatDecimal) return bytes.empty() ? std::string() : DecimalText(bytes);
  if (format == kFormatAscii) {
    // Bytes without a key on the keyboard are not typed.
    return std::string(bytes.begin(), bytes.end());
  }
  // Hexadecimal: 0x20, with 0x08 for the reverse order and 0x02 for capitals.
  if ((format & ~std::uint8_t{0x0A}) != 0x20) return std::nullopt;
  const char* digits = (format & 0x02) != 0 ? "0123456789ABCDEF" : "0123456789abcdef";
  Bytes ordered = bytes;
  if ((format & 0x08) != 0) std::reverse(ordered.begin(), ordered.end());
  std::string text;
  for (const auto b : ordered) {
    text += digits[b >> 4];
    text += digits[b & 0x0F];
  }
  return text;
}

void Strike(TypedCard& card, std::uint8_t usage, bool shift) {
  KeyboardReport pressed{};
  pressed[0] = shift ? kLeftShift : 0;
  pressed[2] = usage;
  card.reports.push_back(pressed);
  card.reports.push_back(KeyboardReport{});
}

}  // namespace

TypedCard TypeCard(const std::vector<std::vector<std::uint8_t>>& scripts,
                   std::span<const std::uint8_t> uid) {
  TypedCard card;
  // Output Reverse and Output Bits change the identifier for the instructions after them.
  Bytes identifier(uid.begin(), uid.end());
  for (const auto& s : scripts) {
    if (s.empty()) continue;
    const std::uint8_t code = s[0];
    if (std::find(kCardDataCodes.begin(), kCardDataCodes.end(), code) != kCardDataCodes.end()) {
      card.needsCardData = true;
      break;
    }
    if (code == kKeyValue && s.size() >= 3 && s[1] == kKeyValue) {
      Strike(card, s[2], false);
    } else if (code == kIdentifierRange && s.size() >= 4 && s[1] == kReverseMark) {
      const auto [from, to] = Range(identifier.size(), s[2], s[3]);
      std::reverse(identifier.begin() + static_cast<std::ptrdiff_t>(from),
                   identifier.begin() + static_cast<std::ptrdiff_t>(to));
    } else if (code == kIdentifierRange && s.size() >= 5 && s[1] == kBitsMark) {
      identifier = TakeBits(identifier, s[2], s[3]);
    } else if (code == kIdentifier && s.size() >= 4) {
      const auto [from, to] = Range(identifier.size(), s[2], s[3]);
      const auto text = FormatText(Bytes(identifier.begin() + static_cast<std::ptrdiff_t>(from),
                                         identifier.begin() + static_cast<std::ptrdiff_t>(to)),
                                   s[1]);
      if (!text) continue;
      for (const char c : *text) {
        if (const auto key = KeyFor(c)) Strike(card, key->usage, key->shift);
      }
    }
  }
  return card;
}

}  // namespace reader_sim
