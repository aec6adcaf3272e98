/*
 * Reduces key events to presses with their Shift state and writes presses or typed text in one
 * visible notation. Both text functions go through AppendVisible, so their results can be compared
 * directly.
 */
#include "key_watch/key_events.h"

#include <cstdio>

#include "key_watch/us_keyboard.h"

namespace key_watch {

std::optional<KeyPress> PressTracker::Take(const KeyEvent& event) {
  if (IsShiftCode(event.code)) {
    if (event.action == KeyAction::kPress) ++shiftsHeld_;
    // Counting keeps Shift on when one of two held Shift keys is released. The check for zero
    // covers a release whose press was not seen, which would otherwise make the count negative.
    if (event.action == KeyAction::kRelease && shiftsHeld_ > 0) --shiftsHeld_;
    return std::nullopt;
  }
  if (IsModifierCode(event.code) || event.action != KeyAction::kPress) return std::nullopt;
  return KeyPress{event.code, shiftsHeld_ > 0, event.time};
}

namespace {

void AppendVisible(std::string& text, char c) {
  switch (c) {
    case '\r':
    case '\n':
      text += "<Enter>";
      return;
    case '\t':
      text += "<Tab>";
      return;
    case ' ':
      text += "<Space>";
      return;
    case '<':
      // Doubled, so a literal "<Tab>" never reads as the Tab key.
      text += "<<";
      return;
    default:
      break;
  }
  // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and be escaped
  // as control characters.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    text += escaped;
  } else {
    text += c;
  }
}

}  // namespace

std::string MeantText(const std::vector<KeyPress>& presses) {
  std::string text;
  for (const auto& press : presses) {
    if (const auto c = UsCharForCode(press.code, press.shift)) {
      AppendVisible(text, *c);
    } else {
      text += "<key " + std::to_string(press.code) + ">";
    }
  }
  return text;
}

std::string VisibleText(const std::string& typed) {
  std::string text;
  for (const char c : typed) AppendVisible(text, c);
  return text;
}

}  // namespace key_watch
