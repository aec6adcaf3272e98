#include "key_watch/layout_typing.h"
#include "key_watch/reader_keyboard.h"

namespace key_watch {

LayoutChoice ChooseLayout(std::string_view name) {
  LayoutChoice choice;
  if (!name.empty()) {
    choice.error = "layouts are compared on Linux only";
  } else {
    choice.note = "the layout is not compared on Windows";
  }
  return choice;
}

KeyboardOpening OpenReaderKeyboard(const reader_link::ReaderEntry&, const std::atomic<bool>&) {
  KeyboardOpening opening;
  opening.failure = KeyboardFailure::kNoKeyboard;
  return opening;
}

}  // namespace key_watch
