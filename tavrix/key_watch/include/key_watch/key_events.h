#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Key events as the input layer delivers them, and the text a reader means by them.
namespace key_watch {

enum class KeyAction { kRelease = 0, kPress = 1, kRepeat = 2 };

struct KeyEvent {
  int code = 0;  // Linux input code
  KeyAction action = KeyAction::kPress;
  std::chrono::microseconds time{0};
  bool operator==(const KeyEvent&) const = default;
};

// A key that types (not a modifier), with the Shift state at its press.
struct KeyPress {
  int code = 0;
  bool shift = false;
  std::chrono::microseconds time{0};
};

// Follows Shift through a stream of events and keeps the presses of typing keys; auto-repeat
// is not a new key.
class PressTracker {
 public:
  // The press this event makes, if it is one.
  std::optional<KeyPress> Take(const KeyEvent& event);

 private:
  int shiftsHeld_ = 0;
};

// The text a US keyboard types for these presses, with Enter, Tab and Space shown as <Enter>,
// <Tab> and <Space>, a key that types no character as <key N>, and a literal "<" as "<<".
std::string MeantText(const std::vector<KeyPress>& presses);

// Shows text from elsewhere (a layout's output) the same way: Enter, Tab and Space by name,
// "<" doubled, other control characters as \xHH; the rest as it is (UTF-8).
std::string VisibleText(const std::string& typed);

}  // namespace key_watch
