#include <sys/prctl.h>

#include <algorithm>
#include <thread>

#include "platform/short_sleep.h"
#include "platform/timer_resolution.h"

namespace reader_link::platform {

void PrepareShortSleeps() {
  // The default 50 us timer slack alone makes a 1 ms sleep noticeably longer.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

std::chrono::nanoseconds SleepBefore(Clock::time_point /*start*/, Clock::time_point wake) {
  std::this_thread::sleep_until(wake);
  return std::max<std::chrono::nanoseconds>(Clock::now() - wake, {});
}

// The timer already counts finer than a millisecond.
bool RaiseTimerResolution() {
  return false;
}
void LowerTimerResolution() {}

}  // namespace reader_link::platform
