// The real sleeper, so these tests do sleep: about half a second in all.
#include "reader_link/sleeper.h"

#include <gtest/gtest.h>

#include <chrono>

namespace reader_link {
namespace {

using Clock = std::chrono::steady_clock;

TEST(PreciseSleeper, NoPauseIsShorterThanAsked) {
  const FineTimerScope fineTimer;  // as during a download
  PreciseSleeper sleeper;
  struct Case {
    std::uint32_t ms;
    int repeats;
  };
  // Mostly the 1 ms pause between blocks, which the learnt wake-up lateness must never cut;
  // then longer ones, whose whole milliseconds are slept and the rest spun.
  const Case cases[] = {{1, 200}, {0, 5}, {2, 20}, {7, 5}, {16, 3}, {250, 1}, {1, 20}};
  for (const auto& c : cases) {
    for (int i = 0; i < c.repeats; ++i) {
      const auto start = Clock::now();
      sleeper.SleepMs(c.ms);
      const auto elapsed = Clock::now() - start;
      ASSERT_GE(elapsed, std::chrono::milliseconds(c.ms)) << c.ms << " ms, pause " << i;
    }
  }
}

}  // namespace
}  // namespace reader_link
