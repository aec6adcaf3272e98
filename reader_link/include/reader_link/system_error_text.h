#pragma once

#include <string>

// Windows only: the words every program part uses for a Windows error code.
namespace reader_link {

// The system's words for a Windows error code (GetLastError), without the trailing line
// break and full stop; "error N" when the system has none.
std::string SystemErrorText(unsigned long code);

}  // namespace reader_link
