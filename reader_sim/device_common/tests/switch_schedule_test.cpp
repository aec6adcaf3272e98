/*
 * Drives one SwitchSchedule through a table of steps and checks that a mode change falls due 20 ms
 * after the answer that caused it. The steps share the schedule, so each builds on the state left
 * by those before it and their order matters. Times are offsets from a fixed start, so nothing
 * sleeps and the limits can be tested to the microsecond.
 */
#include <gtest/gtest.h>

#include <string>

#include "device_loop.h"

namespace reader_sim {
namespace {

using std::chrono::microseconds;

// One schedule, driven through a run of steps in time order: an answer that may change the
// mode, the wait a poll would get, and whether the switch is due.
struct Step {
  std::string what;
  // Counted from the start of the run, not from the previous step.
  microseconds at;
  enum { kAnswer, kTimeout, kTake } op;
  int expected = 0;  // kTimeout: milliseconds; kTake: 1 when due
  // Both modes matter to kAnswer only; left equal, they stand for an answer that changes nothing.
  SimMode mode = SimMode::kNormal;
  SimMode presented = SimMode::kNormal;
};

TEST(SwitchScheduleTest, SwitchesTwentyMillisecondsAfterTheAnswerThatChangedTheMode) {
  // The answer at 1 ms makes the switch due at 21 ms: at 6.9 ms, 14.1 ms are left and cut to 14,
  // and at 9 ms, 12 are left.
  const Step steps[] = {
      {"nothing pending: the poll waits for ever", microseconds(0), Step::kTimeout, -1},
      {"nothing pending is never due", microseconds(0), Step::kTake, 0},
      {"an answer that leaves the mode as presented", microseconds(100), Step::kAnswer},
      {"still nothing pending", microseconds(100), Step::kTimeout, -1},
      {"the answer to enter-boot-mode", microseconds(1000), Step::kAnswer, 0, SimMode::kIsp},
      {"the full delay left", microseconds(1000), Step::kTimeout, 20},
      {"partial milliseconds are cut, never rounded up", microseconds(6900), Step::kTimeout, 14},
      {"a later answer keeps the first time", microseconds(9000), Step::kAnswer, 0, SimMode::kIsp},
      {"so 12 ms are left, not 20", microseconds(9000), Step::kTimeout, 12},
      {"not yet due a microsecond before", microseconds(20999), Step::kTake, 0},
      {"under a millisecond left: poll without waiting", microseconds(20999), Step::kTimeout, 0},
      {"due at exactly the delay", microseconds(21000), Step::kTake, 1},
      {"taken once only", microseconds(21000), Step::kTake, 0},
      {"and no longer pending", microseconds(21000), Step::kTimeout, -1},
      {"the boot-mode device answers the reboot", microseconds(30000), Step::kAnswer, 0,
       SimMode::kNormal, SimMode::kIsp},
      {"overdue: never a negative wait", microseconds(80000), Step::kTimeout, 0},
      {"overdue is due", microseconds(80000), Step::kTake, 1},
      {"the device vanishes", microseconds(90000), Step::kAnswer, 0, SimMode::kGone},
      {"due 20 ms after that answer", microseconds(110000), Step::kTake, 1},
  };
  SwitchSchedule schedule;
  const DeviceClock::time_point start{};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const auto now = start + s.at;
    switch (s.op) {
      case Step::kAnswer:
        schedule.ScheduleIfChanged(s.mode, s.presented, now);
        break;
      case Step::kTimeout:
        EXPECT_EQ(schedule.PollTimeoutMs(now), s.expected);
        // A wait of -1 must go with nothing pending; an overdue switch waits 0 and stays pending
        // until it is taken.
        EXPECT_EQ(schedule.pending(), s.expected >= 0);
        break;
      case Step::kTake:
        EXPECT_EQ(schedule.TakeDue(now), s.expected == 1);
        break;
    }
  }
}

}  // namespace
}  // namespace reader_sim
