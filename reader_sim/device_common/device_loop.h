#pragma once

// The main loop both device programs run: wait for the kernel's events and the program's
// signals, and switch the presented device (the reader, or "HID ISP") a little after the
// answer that changed the reader's mode.

#include <chrono>
#include <functional>
#include <optional>
#include <span>

#include "reader_sim/sim_reader_model.h"

namespace reader_sim {

using DeviceClock = std::chrono::steady_clock;

// The device leaves a little after its last answer, as a rebooting reader does: unplugged
// right after the reply, it would overtake the host still waiting for that reply.
inline constexpr auto kSwitchDelay = std::chrono::milliseconds(20);

// When the presented device gives way to the one of the reader's mode.
class SwitchSchedule {
 public:
  // A switch is due kSwitchDelay from now when the reader's mode is not the presented one;
  // a switch already pending keeps its time.
  void ScheduleIfChanged(SimMode mode, SimMode presented, DeviceClock::time_point now);
  // How long a poll may wait, in whole milliseconds: -1 with nothing pending, 0 once due.
  int PollTimeoutMs(DeviceClock::time_point now) const;
  // True once when the pending switch is due; it is then no longer pending.
  bool TakeDue(DeviceClock::time_point now);
  bool pending() const { return at_.has_value(); }

 private:
  std::optional<DeviceClock::time_point> at_;
};

// A descriptor the loop waits on and what reads it; fd -1 is never ready.
struct LoopSource {
  int fd;
  std::function<void()> onReadable;
};

struct LoopHooks {
  std::function<void()> dumpState;  // on SIGUSR1, and before ending on any other signal
  std::function<bool()> present;    // the switch: presents the reader's mode; false ends it
  // Optional. On SIGUSR2 (blocked only when OpenSignalFd was asked to): present the card.
  std::function<void()> presentCard = {};
  // Optional, together: work due at times of its own (a card being typed). How long a poll
  // may wait for it, as SwitchSchedule::PollTimeoutMs counts; and the round's turn to do it.
  std::function<int(DeviceClock::time_point)> timedWaitMs = {};
  std::function<void(DeviceClock::time_point)> timedWork = {};
};

// Blocks SIGUSR1, SIGTERM, SIGINT and SIGHUP, and SIGUSR2 with `cardRequests` (threads
// started later inherit the mask), and returns a signalfd that reads them, or -1 with errno
// set. Without `cardRequests` SIGUSR2 keeps its default action.
int OpenSignalFd(bool cardRequests = false);

// The shorter of two poll waits, -1 counting as no limit.
int ShorterWait(int a, int b);

// Runs until SIGTERM, SIGINT or SIGHUP (0), a failed poll or a failed switch (1). Each round
// handles the signal first, then the ready sources in their order, then the timed work, then
// a switch that is due.
int RunDeviceLoop(int signalFd, std::span<const LoopSource> sources, SwitchSchedule& schedule,
                  const LoopHooks& hooks);

}  // namespace reader_sim
