// clang-format off
#include <windows.h>
#include <timeapi.h>
// clang-format on

#include <algorithm>

#include "platform/short_sleep.h"
#include "platform/timer_resolution.h"

namespace reader_link::platform {

void PrepareShortSleeps() {}

std::chrono::nanoseconds SleepBefore(Clock::time_point start, Clock::time_point wake) {
  // Sleep counts whole milliseconds: sleep those that end before the wake-up point, at least
  // one, so a 1 ms pause between blocks waits on the timer instead of spinning throughout.
  const auto whole = std::max<std::chrono::milliseconds::rep>(
      1, std::chrono::duration_cast<std::chrono::milliseconds>(wake - start).count());
  const auto asked = start + std::chrono::milliseconds(whole);
  ::Sleep(static_cast<DWORD>(whole));
  return std::max<std::chrono::nanoseconds>(Clock::now() - asked, {});
}

bool RaiseTimerResolution() {
  return timeBeginPeriod(1) == TIMERR_NOERROR;
}
void LowerTimerResolution() {
  timeEndPeriod(1);
}

}  // namespace reader_link::platform
