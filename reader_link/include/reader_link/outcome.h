#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace reader_link {

// Why something failed, for callers to branch on; the words for people travel beside it.
enum class FailureKind {
  kNone,           // it succeeded
  kNoReader,       // no reader is listed, chosen, or present to open
  kAccessDenied,   // the reader is there but the system refuses this user
  kCannotOpen,     // the reader is there but could not be opened for another reason
  kDeviceIo,       // a report could not be sent or read: the reader left or the link failed
  kReaderRefused,  // the reader answered, but not as the command asks
  kBadInput,       // what the user or a file gave is refused
  kFile,           // a file could not be read or written
  kInterrupted,    // the user stopped it
  kTimedOut,       // nothing came within the time given
};

// A short fixed name ("no-reader") for logs and test messages.
std::string_view FailureKindName(FailureKind kind);

// What every reader procedure and file step ends with: whether it did what it was asked, the
// kind of failure, and the status message to show, word for word. Callers decide on `ok` and
// `kind`, never on the text.
struct Outcome {
  bool ok = false;
  FailureKind kind = FailureKind::kNone;
  std::string message;
  // Why, in the system's words ("Permission denied"); empty when there is nothing to add.
  // Shown apart from the message, which stays as it is.
  std::string reason;

  static Outcome Success(std::string_view message) {
    return {true, FailureKind::kNone, std::string(message), {}};
  }
  static Outcome Failure(FailureKind kind, std::string_view message, std::string reason = {}) {
    return {false, kind, std::string(message), std::move(reason)};
  }
  // A step's own words over the failure of the step below it: the kind and the system's words
  // stay as they came.
  static Outcome Failure(const Outcome& cause, std::string_view message) {
    return Failure(cause.kind, message, cause.reason);
  }
  // So a step can be tested as `if (!Step())` and chained with `&&`.
  explicit operator bool() const { return ok; }
  // Equal when they tell the user the same and fail the same way: the system's words differ
  // between platforms.
  bool operator==(const Outcome& other) const {
    return ok == other.ok && kind == other.kind && message == other.message;
  }
};

// For test failure messages: "ok: MESSAGE" or "failed (KIND): MESSAGE".
inline std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  if (outcome.ok) return out << "ok: " << outcome.message;
  return out << "failed (" << FailureKindName(outcome.kind) << "): " << outcome.message;
}

}  // namespace reader_link
