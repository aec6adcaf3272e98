#pragma once

namespace diagnostics {

// What starts the platform's smart-card service (one definition per platform folder).
const char* PcscServiceFix();

// Where a user sees whether the machine sees a plugged-in reader (and under which ids), and
// whether the system took it: the second half of a fix, after what to plug.
const char* SeesReaderFix();
const char* TookReaderFix();

}  // namespace diagnostics
