#include "reader_link/sleeper.h"

#include <algorithm>
#include <chrono>

#include "platform/short_sleep.h"
#include "platform/timer_resolution.h"

namespace reader_link {

PreciseSleeper::PreciseSleeper() {
  platform::PrepareShortSleeps();
}

void PreciseSleeper::SleepMs(std::uint32_t ms) {
  using Clock = platform::Clock;
  using std::chrono::microseconds;
  using std::chrono::nanoseconds;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(ms);
  // How late the kernel wakes this thread, learnt from its recent sleeps: sleeping until
  // that much before the deadline and spinning the rest is never short and rarely long,
  // while the spin stays a small share of each pause.
  thread_local nanoseconds lateness = microseconds(60);
  const nanoseconds margin = std::clamp<nanoseconds>(lateness * 3 / 2 + microseconds(10),
                                                     microseconds(20), microseconds(300));
  const auto wake = deadline - margin;
  if (ms > 0 && wake > start) {
    // A preemption is no measure of the timer: cap one sample's weight.
    const nanoseconds late =
        std::min<nanoseconds>(platform::SleepBefore(start, wake), microseconds(400));
    lateness = (lateness * 7 + late) / 8;
  }
  // No yield while spinning: on a busy machine it can hand the core away for a whole slice.
  while (Clock::now() < deadline) {
  }
}

FineTimerScope::FineTimerScope() {
  raised_ = platform::RaiseTimerResolution();
}

FineTimerScope::~FineTimerScope() {
  if (raised_) platform::LowerTimerResolution();
}

}  // namespace reader_link
