#include "reader_link/sleeper.h"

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
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  // Sleep most of the way, then yield until the deadline: never short, rarely long.
  constexpr auto kSpinMargin = std::chrono::microseconds(120);
  const auto coarse = std::chrono::milliseconds(ms) - kSpinMargin;
  if (coarse > std::chrono::microseconds(0)) std::this_thread::sleep_for(coarse);
  while (Clock::now() < deadline) std::this_thread::yield();
}

}  // namespace reader_link
