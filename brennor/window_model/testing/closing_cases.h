#pragma once
// Closing the updater's window while a download runs: how each way the download ends leaves
// the window. The model's test and every view's test run these rows.

#include "reader_sim/sim_reader_model.h"

namespace brennor::testing {

struct ClosingCase {
  const char* name;
  reader_sim::SimFaults faults;
  bool closes;
  const char* status;
};

inline const ClosingCase kClosingDuringADownload[] = {
    {"a download that succeeds closes the window", {}, true, "Download successful!"},
    {"a failed one keeps it open with its message",
     {.ignoreEnterIsp = true},
     false,
     "Open device failure!"},
};

}  // namespace brennor::testing
