#pragma once

#include <string_view>

namespace ui_common {

// Where no display can be reached (an SSH session, a service), the toolkit would abort with a
// core dump and advice to reinstall the program. These say instead what is wrong and which
// terminal program does the same work, and end with exit code 2.

// Before the toolkit starts: when the toolkit would look for an X or Wayland display and
// neither is named in the environment. Returns -1 to go on, or 2 after the message.
int CheckDisplayNamed(std::string_view program, std::string_view terminalProgram);

// Around the construction of the application object: a display that is named but refuses the
// connection ends the program with the message and exit code 2.
class DisplayStartGuard {
 public:
  DisplayStartGuard(std::string_view program, std::string_view terminalProgram);
  ~DisplayStartGuard();
  DisplayStartGuard(const DisplayStartGuard&) = delete;
  DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;
};

}  // namespace ui_common
