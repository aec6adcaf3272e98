#include "reader_link/sleeper.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif
#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <timeapi.h>
// clang-format on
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
#ifdef _WIN32
  // Sleep counts whole milliseconds: sleep those that end before the wake-up point, at least
  // one, so a 1 ms pause between blocks waits on the timer instead of spinning throughout.
  if (ms > 0) {
    const auto whole = std::max<std::chrono::milliseconds::rep>(
        1, std::chrono::duration_cast<std::chrono::milliseconds>(wake - start).count());
    const auto asked = start + std::chrono::milliseconds(whole);
    ::Sleep(static_cast<DWORD>(whole));
    const nanoseconds late = std::min<nanoseconds>(Clock::now() - asked, microseconds(400));
    lateness = (lateness * 7 + std::max<nanoseconds>(late, nanoseconds(0))) / 8;
  }
#else
  if (wake > start) {
    std::this_thread::sleep_until(wake);
    // A preemption is no measure of the timer: cap one sample's weight.
    const nanoseconds late = std::min<nanoseconds>(Clock::now() - wake, microseconds(400));
    lateness = (lateness * 7 + late) / 8;
  }
#endif
  // No yield while spinning: on a busy machine it can hand the core away for a whole slice.
  while (Clock::now() < deadline) {
  }
}

FineTimerScope::FineTimerScope() {
#ifdef _WIN32
  raised_ = timeBeginPeriod(1) == TIMERR_NOERROR;
#endif
}

FineTimerScope::~FineTimerScope() {
#ifdef _WIN32
  if (raised_) timeEndPeriod(1);
#endif
}

}  // namespace reader_link
