#include "key_watch/reader_keyboard.h"

namespace key_watch {

reader_link::Outcome KeyboardFailureOutcome(const KeyboardOpening& opening) {
  using reader_link::FailureKind;
  using reader_link::Outcome;
  switch (opening.failure) {
    case KeyboardFailure::kNone:
      return Outcome::Success("");
    case KeyboardFailure::kNoKeyboard:
      return Outcome::Failure(FailureKind::kNoReader,
                              "No keyboard interface found for this reader.", opening.reason);
    case KeyboardFailure::kNoAccess:
      return Outcome::Failure(FailureKind::kAccessDenied,
                              "No access to the reader's keyboard interface " + opening.node + ".",
                              opening.reason);
    case KeyboardFailure::kOther:
      break;
  }
  return Outcome::Failure(FailureKind::kCannotOpen,
                          "Cannot read the reader's keyboard interface " + opening.node + ".",
                          opening.reason);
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
