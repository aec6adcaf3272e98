#pragma once

#include <cstdint>
#include <optional>

// A reader types as a US keyboard: each character it means is one key of the US layout, with
// or without Shift. Keys are named by their HID usage (what the reader sends) and by their
// Linux input code (what the kernel delivers; for these keys also the PC scan code).
namespace key_watch {

struct UsKey {
  std::uint8_t usage = 0;  // Keyboard/Keypad usage page
  int code = 0;            // Linux input code
  bool shift = false;
};

// Linux input codes the decoding needs by name.
inline constexpr int kCodeEnter = 28;
inline constexpr int kCodeKeypadEnter = 96;
inline constexpr int kCodeTab = 15;
inline constexpr int kCodeSpace = 57;

// The key that types `c` on a US keyboard ('\r' is Enter, '\t' Tab); nullopt for characters
// it has no key for.
std::optional<UsKey> UsKeyForChar(char c);

// The character a key types on a US keyboard: '\r' for both Enter keys, '\t', ' ';
// nullopt for keys that type no character (modifiers, function keys).
std::optional<char> UsCharForCode(int code, bool shift);

// The Linux input code the kernel gives a key of this usage; 0 for usages it has none for.
int CodeForUsage(std::uint8_t usage);

// Shift, Control, Alt and the logo keys: held, never typed.
bool IsModifierCode(int code);
bool IsShiftCode(int code);

// The Linux code of modifier bit `bit` (0-7) of a keyboard report's first byte.
int ModifierCode(int bit);

}  // namespace key_watch
