#include "key_watch/reader_keyboard.h"

namespace key_watch {

reader_link::Outcome KeyboardFailureOutcome(const KeyboardOpening& opening) {
  reader_link::Outcome outcome;
  switch (opening.failure) {
    case KeyboardFailure::kNone:
      return reader_link::Outcome::Success("");
    case KeyboardFailure::kNoKeyboard:
      outcome = reader_link::Outcome::Failure("No keyboard interface found for this reader.");
      break;
    case KeyboardFailure::kNoAccess:
      outcome = reader_link::Outcome::Failure("No access to the reader's keyboard interface " +
                                              opening.node + ".");
      break;
    case KeyboardFailure::kOther:
      outcome = reader_link::Outcome::Failure("Cannot read the reader's keyboard interface " +
                                              opening.node + ".");
      break;
  }
  outcome.reason = opening.reason;
  return outcome;
}

std::string KeysAlsoReachTheFocusedWindow() {
  return "on Windows the keys the reader types also reach the window that has the focus: "
         "Windows cannot hold them back without a keyboard hook, and none is installed";
}

std::string KeyboardFailureFix(const KeyboardOpening& opening) {
  if (opening.failure != KeyboardFailure::kNoAccess) return {};
  return "fix: install the package's udev rules (60-tavrix-brennor.rules), which let the user "
         "logged in at the machine read the keyboard of a listed reader, then plug the reader "
         "in again";
}

}  // namespace key_watch
