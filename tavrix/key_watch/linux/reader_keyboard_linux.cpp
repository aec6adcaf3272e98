#include "key_watch/reader_keyboard.h"

namespace key_watch {

KeyboardOpening OpenReaderKeyboard(const reader_link::ReaderEntry&, const std::atomic<bool>&) {
  KeyboardOpening opening;
  opening.failure = KeyboardFailure::kNoKeyboard;
  return opening;
}

}  // namespace key_watch
