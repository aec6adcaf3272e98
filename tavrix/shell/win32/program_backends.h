#pragma once

#include <memory>

#include "reader_link/hid.h"

namespace tavrix_win32 {

// The reader backend the program talks to: the simulated reader or the system's HID service.
std::unique_ptr<reader_link::HidBackend> MakeProgramBackend(bool simulate);

}  // namespace tavrix_win32
