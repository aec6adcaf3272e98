#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "reader_link/hid.h"

namespace cli_common {

inline constexpr std::string_view kMsgActionInterrupted = "Interrupted";

// While a guard lives, an interrupt from the terminal (SIGINT or SIGTERM; Ctrl+C or
// Ctrl+Break on Windows) no longer ends the program at once: it is counted, so that an action
// changing a reader can stop between two reports, leave its row in the history and end the
// run as a failed one. An interrupt ignored on entry stays ignored. One guard at a time.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  bool Interrupted() const;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// The reader link of an action under a guard: once `interrupted` says so, every report is
// refused (kind interrupted), so the action ends at its next report instead of running on.
std::unique_ptr<reader_link::HidBackend> StopWhenInterrupted(reader_link::HidBackend& inner,
                                                             std::function<bool()> interrupted);

// The outcome of an action that ran under a guard: one that failed after an interrupt failed
// because of it; one that succeeded first stays a success.
reader_link::Outcome AsInterrupted(reader_link::Outcome outcome, bool interrupted);

}  // namespace cli_common
