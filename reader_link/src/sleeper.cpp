#include "reader_link/sleeper.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace reader_link {

PreciseSleeper::PreciseSleeper() {
#ifdef __linux__
  // The default 50 us timer slack alone makes a 1 ms sleep noticeably longer.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

void PreciseSleeper::SleepMs(std::uint32_t ms) {
  using Clock = std::chrono::steady_clock;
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
  if (wake > start) {
    std::this_thread::sleep_until(wake);
    // A preemption is no measure of the timer: cap one sample's weight.
    const nanoseconds late = std::min<nanoseconds>(Clock::now() - wake, microseconds(400));
    lateness = (lateness * 7 + late) / 8;
  }
  // No yield while spinning: on a busy machine it can hand the core away for a whole slice.
  while (Clock::now() < deadline) {
  }
}

}  // namespace reader_link
