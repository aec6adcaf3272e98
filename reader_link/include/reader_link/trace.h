#pragma once

#include <memory>
#include <ostream>

#include "reader_link/hid.h"
#include "reader_link/sleeper.h"

namespace reader_link {

// Decorators that log every report crossing the HID interface ("> " output, "< " input,
// 65 upper-case hex pairs) and every pause ("~ wait MS"), one line each.
std::unique_ptr<HidBackend> MakeTracingBackend(HidBackend& inner, std::ostream& out);
std::unique_ptr<Sleeper> MakeTracingSleeper(Sleeper& inner, std::ostream& out);

}  // namespace reader_link
