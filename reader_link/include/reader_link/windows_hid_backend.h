#pragma once

#include <memory>

#include "reader_link/hid.h"

namespace reader_link {

// The production backend on Windows: SetupAPI enumeration and the HID class driver's calls.
std::unique_ptr<HidBackend> MakeWindowsHidBackend();

}  // namespace reader_link
