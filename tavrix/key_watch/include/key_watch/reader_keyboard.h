#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "key_watch/watch.h"
#include "reader_link/device_table.h"
#include "reader_link/outcome.h"

// The keyboard interface of a listed reader, found and opened by the platform's own means.
namespace key_watch {

// kHeld: another program holds the keyboard for itself.
enum class KeyboardFailure { kNone, kNoKeyboard, kNoAccess, kHeld, kOther };

struct KeyboardOpening {
  std::unique_ptr<KeySource> source;  // null on failure
  KeyboardFailure failure = KeyboardFailure::kNone;
  std::string node;    // the device node tried, when one was found
  std::string reason;  // the system's words for the failure
  // Said before watching: what the platform cannot do while it watches.
  std::string note;
};

// Finds the keyboard interface of the reader of `row` (by its location, else by its ids when
// exactly one keyboard has them) and opens it for this watch; it stops reading when `stop`
// becomes true.
KeyboardOpening OpenReaderKeyboard(const reader_link::ReaderEntry& row,
                                   const std::atomic<bool>& stop);

// Said on Windows before watching: the keys the reader types still reach the focused window.
std::string KeysAlsoReachTheFocusedWindow();

// The message for a failed opening, and the fix to show above it (empty when none).
reader_link::Outcome KeyboardFailureOutcome(const KeyboardOpening& opening);
std::string KeyboardFailureFix(const KeyboardOpening& opening);

}  // namespace key_watch
