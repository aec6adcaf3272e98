#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace reader_link {

// What every reader procedure and file step ends with: whether it did what it was asked, and
// the status message to show, word for word. Callers decide on `ok`, never on the text.
struct Outcome {
  bool ok = false;
  std::string message;
  // Why a device could not be reached, in the system's words ("Permission denied"); empty when
  // there is nothing to add. Shown apart from the message, which stays as it is.
  std::string reason;

  static Outcome Success(std::string_view message) { return {true, std::string(message), {}}; }
  static Outcome Failure(std::string_view message) { return {false, std::string(message), {}}; }
  // Equal when they tell the user the same: the system's words differ between platforms.
  bool operator==(const Outcome& other) const { return ok == other.ok && message == other.message; }
};

// For test failure messages: "ok: MESSAGE" or "failed: MESSAGE".
inline std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << (outcome.ok ? "ok: " : "failed: ") << outcome.message;
}

}  // namespace reader_link
