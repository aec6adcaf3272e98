/*
 * Runs a single-threaded poll loop over a signal descriptor and the caller's sources. Before each
 * wait it takes the shorter of the schedule's and the timed work's timeouts, so neither is
 * overslept. Signals arrive as readable data, which lets the hooks run as ordinary code between
 * polls. A pending switch is held as one optional time point, and taking it clears it.
 */
#include "device_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace reader_sim {

void SwitchSchedule::ScheduleIfChanged(SimMode mode, SimMode presented,
                                       DeviceClock::time_point now) {
  // With a switch pending since 1 ms, another answer at 9 ms leaves it due at 21 ms.
  if (!at_ && mode != presented) at_ = now + kSwitchDelay;
}

int SwitchSchedule::PollTimeoutMs(DeviceClock::time_point now) const {
  if (!at_) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at_ - now);
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

bool SwitchSchedule::TakeDue(DeviceClock::time_point now) {
  if (!at_ || now < *at_) return false;
  at_.reset();
  return true;
}

int OpenSignalFd(bool cardRequests) {
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGUSR1, SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, s);
  if (cardRequests) sigaddset(&signals, SIGUSR2);
  // A signalfd reads only signals left pending: unblocked, SIGTERM would end the process before
  // its state is dumped.
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  return signalfd(-1, &signals, SFD_CLOEXEC);
}

int ShorterWait(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

int RunDeviceLoop(int signalFd, std::span<const LoopSource> sources, SwitchSchedule& schedule,
                  const LoopHooks& hooks) {
  std::vector<pollfd> fds(sources.size() + 1);
  for (;;) {
    // Slot 0 is the signal descriptor, so source i sits at i + 1.
    fds[0] = {signalFd, POLLIN, 0};
    for (std::size_t i = 0; i < sources.size(); ++i) fds[i + 1] = {sources[i].fd, POLLIN, 0};
    const auto now = DeviceClock::now();
    int wait = schedule.PollTimeoutMs(now);
    if (hooks.timedWaitMs) wait = ShorterWait(wait, hooks.timedWaitMs(now));
    if (poll(fds.data(), fds.size(), wait) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      if (read(signalFd, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
        if (info.ssi_signo == SIGUSR2) {
          if (hooks.presentCard) hooks.presentCard();
        } else {
          hooks.dumpState();
          if (info.ssi_signo != SIGUSR1) return 0;
        }
      }
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (fds[i + 1].revents & POLLIN) sources[i].onReadable();
    }
    if (hooks.timedWork) hooks.timedWork(DeviceClock::now());
    // The clock is read again because the handlers above may have used up the remaining delay.
    if (schedule.TakeDue(DeviceClock::now()) && !hooks.present()) return 1;
  }
}

}  // namespace reader_sim
