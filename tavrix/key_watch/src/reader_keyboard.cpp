/*
 * Puts the result of opening a reader's keyboard into words for the user. The failure kind picks
 * the outcome and its message, the node names the interface in it, and the reason goes along as
 * the detail. A separate text gives the cure for missing access, and the chosen layouts are lent
 * out as plain pointers.
 */
#include "key_watch/reader_keyboard.h"

#include "key_watch/layout_typing.h"

namespace key_watch {

// The pointers are borrowed: `typings` keeps the objects, so none may be used after its entry is
// gone.
std::vector<LayoutTyping*> LayoutChoice::Layouts() const {
  std::vector<LayoutTyping*> layouts;
  for (const auto& typing : typings) layouts.push_back(typing.get());
  return layouts;
}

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
    case KeyboardFailure::kHeld:
      return Outcome::Failure(FailureKind::kCannotOpen,
                              "Another program holds the reader's keyboard interface " +
                                  opening.node + ": close it and watch again.",
                              opening.reason);
    // Shares the general message after the switch, which also catches a value that no case names.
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

// Empty for every failure but missing access, so a caller can test the text to see whether there
// is advice to show.
std::string KeyboardFailureFix(const KeyboardOpening& opening) {
  if (opening.failure != KeyboardFailure::kNoAccess) return {};
  return "fix: install the package's udev rules (60-tavrix-brennor.rules), which let the user "
         "logged in at the machine read the keyboard of a listed reader, then plug the reader "
         "in again";
}

}  // namespace key_watch
