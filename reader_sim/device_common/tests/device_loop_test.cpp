#include "device_loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace reader_sim {
namespace {

// The loop's signals stay blocked in this process; each case puts them back as they were.
class DeviceLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sigprocmask(SIG_SETMASK, nullptr, &saved_);
    alarm(10);  // a loop that never ends fails the case instead of hanging it
  }
  void TearDown() override {
    alarm(0);
    if (signalFd_ >= 0) close(signalFd_);
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  sigset_t saved_{};
  int signalFd_ = -1;
};

TEST_F(DeviceLoopTest, SigusrTwoPresentsTheCardAndTheTimedWorkRunsUntilDone) {
  signalFd_ = OpenSignalFd(true);
  ASSERT_GE(signalFd_, 0);
  int dumps = 0;
  int cards = 0;
  int strokesLeft = 0;
  int strokes = 0;
  SwitchSchedule schedule;
  LoopHooks hooks{[&] { ++dumps; }, [] { return true; },
                  [&] {
                    ++cards;
                    strokesLeft = 3;
                  },
                  // Nothing pending would block the poll for ever: the work must be asked for.
                  [&](DeviceClock::time_point) { return strokesLeft > 0 ? 0 : -1; },
                  [&](DeviceClock::time_point) {
                    if (strokesLeft == 0) return;
                    ++strokes;
                    if (--strokesLeft == 0) raise(SIGTERM);
                  }};
  raise(SIGUSR2);
  EXPECT_EQ(RunDeviceLoop(signalFd_, {}, schedule, hooks), 0);
  EXPECT_EQ(cards, 1);
  EXPECT_EQ(strokes, 3);
  EXPECT_EQ(dumps, 1) << "the state is written once, on SIGTERM, not on SIGUSR2";
}

TEST_F(DeviceLoopTest, SigusrTwoWithoutACardEndsNothing) {
  signalFd_ = OpenSignalFd(true);
  ASSERT_GE(signalFd_, 0);
  int dumps = 0;
  SwitchSchedule schedule;
  LoopHooks hooks{[&] { ++dumps; }, [] { return true; }};
  raise(SIGUSR2);
  raise(SIGUSR1);
  raise(SIGTERM);
  EXPECT_EQ(RunDeviceLoop(signalFd_, {}, schedule, hooks), 0);
  EXPECT_EQ(dumps, 2) << "SIGUSR1 and SIGTERM";
}

TEST(ShorterWaitTest, MinusOneIsNoLimit) {
  const struct {
    int a, b, shorter;
  } cases[] = {{-1, -1, -1}, {-1, 5, 5}, {5, -1, 5}, {3, 5, 3}, {5, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(ShorterWait(c.a, c.b), c.shorter) << c.a << ", " << c.b;
}

}  // namespace
}  // namespace reader_sim
