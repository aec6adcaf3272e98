#pragma once

namespace diagnostics {

// What starts the platform's smart-card service (one definition per platform folder).
const char* PcscServiceFix();

}  // namespace diagnostics
