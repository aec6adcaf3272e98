#pragma once

#include "diagnostics/checks.h"
#include "pcsc_link/pcsc_client.h"

namespace diagnostics {

// What the doctor reports about the smart-card service: whether a context can be made, and the
// readers it lists. Leaves a fresh context behind, as a Refresh does.
PcscFacts PcscFactsOf(pcsc_link::PcscClient& pcsc);

}  // namespace diagnostics
