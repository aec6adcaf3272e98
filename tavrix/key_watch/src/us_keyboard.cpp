/*
 * Translates between characters, keyboard usages and Linux key codes with one set of rows for the
 * US layout. Each lookup hands a condition to the same linear search and takes the first row that
 * meets it, so the order of the rows decides between keys that type the same character. Modifiers
 * type nothing and live in a table of their own, indexed by their bit in a report's first byte.
 */
#include "key_watch/us_keyboard.h"

#include <array>

namespace key_watch {
namespace {

// One key of the US layout: its usage, its Linux code and the characters it types without
// and with Shift (0: none).
struct KeyRow {
  std::uint8_t usage;
  int code;
  char plain;
  char shifted;
};

// clang-format off
constexpr std::array<KeyRow, 49> kKeys{{
    {0x04, 30, 'a', 'A'}, {0x05, 48, 'b', 'B'}, {0x06, 46, 'c', 'C'}, {0x07, 32, 'd', 'D'},
    {0x08, 18, 'e', 'E'}, {0x09, 33, 'f', 'F'}, {0x0A, 34, 'g', 'G'}, {0x0B, 35, 'h', 'H'},
    {0x0C, 23, 'i', 'I'}, {0x0D, 36, 'j', 'J'}, {0x0E, 37, 'k', 'K'}, {0x0F, 38, 'l', 'L'},
    {0x10, 50, 'm', 'M'}, {0x11, 49, 'n', 'N'}, {0x12, 24, 'o', 'O'}, {0x13, 25, 'p', 'P'},
    {0x14, 16, 'q', 'Q'}, {0x15, 19, 'r', 'R'}, {0x16, 31, 's', 'S'}, {0x17, 20, 't', 'T'},
    {0x18, 22, 'u', 'U'}, {0x19, 47, 'v', 'V'}, {0x1A, 17, 'w', 'W'}, {0x1B, 45, 'x', 'X'},
    {0x1C, 21, 'y', 'Y'}, {0x1D, 44, 'z', 'Z'},
    {0x1E, 2, '1', '!'},  {0x1F, 3, '2', '@'},  {0x20, 4, '3', '#'},  {0x21, 5, '4', '$'},
    {0x22, 6, '5', '%'},  {0x23, 7, '6', '^'},  {0x24, 8, '7', '&'},  {0x25, 9, '8', '*'},
    {0x26, 10, '9', '('}, {0x27, 11, '0', ')'},
    {0x28, 28, '\r', 0},  {0x2B, 15, '\t', 0},  {0x2C, 57, ' ', 0},
    {0x2D, 12, '-', '_'}, {0x2E, 13, '=', '+'}, {0x2F, 26, '[', '{'}, {0x30, 27, ']', '}'},
    {0x31, 43, '\\', '|'}, {0x33, 39, ';', ':'}, {0x34, 40, '\'', '"'}, {0x35, 41, '`', '~'},
    {0x36, 51, ',', '<'}, {0x37, 52, '.', '>'},
}};
// clang-format on
constexpr KeyRow kSlash{0x38, 53, '/', '?'};
// Searched last, so '\r' finds the main Enter (usage 0x28) first; this row is reached by its code
// or usage only.
constexpr KeyRow kKeypadEnter{0x58, kCodeKeypadEnter, '\r', 0};

// Usages 0xE0-0xE7 in bit order: left Control, Shift, Alt, logo, then the right ones.
constexpr std::array<int, 8> kModifierCodes{29, 42, 56, 125, 97, 54, 100, 126};

// The row returned is a constant of this file, so the pointer stays valid; null means that no row
// matched.
template <typename Fn>
const KeyRow* FindRow(Fn matches) {
  for (const auto& row : kKeys) {
    if (matches(row)) return &row;
  }
  if (matches(kSlash)) return &kSlash;
  if (matches(kKeypadEnter)) return &kKeypadEnter;
  return nullptr;
}

}  // namespace

std::optional<UsKey> UsKeyForChar(char c) {
  // 0 marks "no shifted character" in the rows, so without this check it would match Enter's row.
  if (c == 0) return std::nullopt;
  if (const auto* row = FindRow([c](const KeyRow& r) { return r.plain == c; })) {
    return UsKey{row->usage, row->code, false};
  }
  // '!' is no row's plain character, so it is found here: usage 0x1E, code 2, with Shift.
  if (const auto* row = FindRow([c](const KeyRow& r) { return r.shifted == c; })) {
    return UsKey{row->usage, row->code, true};
  }
  return std::nullopt;
}

std::optional<char> UsCharForCode(int code, bool shift) {
  const auto* row = FindRow([code](const KeyRow& r) { return r.code == code; });
  if (row == nullptr) return std::nullopt;
  // Shift does not change Enter, Tab or Space.
  const char c = shift && row->shifted != 0 ? row->shifted : row->plain;
  return c;
}

// 0 means no known key. Usage 0xE5 is entry 5 of the modifiers, code 54.
int CodeForUsage(std::uint8_t usage) {
  if (usage >= 0xE0 && usage <= 0xE7) return kModifierCodes[usage - 0xE0u];
  const auto* row = FindRow([usage](const KeyRow& r) { return r.usage == usage; });
  return row == nullptr ? 0 : row->code;
}

bool IsModifierCode(int code) {
  for (const int m : kModifierCodes) {
    if (m == code) return true;
  }
  return false;
}

bool IsShiftCode(int code) {
  return code == kModifierCodes[1] || code == kModifierCodes[5];
}

// A bit outside 0 to 7 gives 0, which is no key's code here.
int ModifierCode(int bit) {
  return bit >= 0 && bit < 8 ? kModifierCodes[static_cast<std::size_t>(bit)] : 0;
}

}  // namespace key_watch
