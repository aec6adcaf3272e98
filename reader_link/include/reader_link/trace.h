#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "reader_link/hid.h"
#include "reader_link/sleeper.h"

namespace reader_link {

// Decorators that log every report crossing the HID interface ("> " output, "< " input,
// 65 upper-case hex pairs) and every pause ("~ wait MS"), one line each, `prefix` before each
// line. A report or open that fails is logged as "! CALL failed: REASON" instead. Lines from
// several threads on one stream never mix.
std::unique_ptr<HidBackend> MakeTracingBackend(HidBackend& inner, std::ostream& out,
                                               std::string prefix = {});
std::unique_ptr<Sleeper> MakeTracingSleeper(Sleeper& inner, std::ostream& out,
                                            std::string prefix = {});

}  // namespace reader_link
