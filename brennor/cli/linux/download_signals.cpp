#include "download_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>
#include <utility>

#include "interrupt_wakeup.h"

namespace brennor_cli {
namespace {

using detail::g_interrupts;
using detail::Wakeup;

// The pipe's write end, for the handler; -1 while no guard lives.
std::atomic<int> g_wakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free data");

extern "C" void CountInterrupt(int) {
  const int savedErrno = errno;
  g_interrupts.fetch_add(1, std::memory_order_relaxed);
  const int fd = g_wakeFd.load();
  if (fd >= 0) {
    const char byte = 1;
    // Non-blocking: a full pipe already holds a wake-up.
    [[maybe_unused]] const auto written = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

class PosixDownloadSignals final : public DownloadSignals {
 public:
  PosixDownloadSignals() {
    g_interrupts.store(0);
    if (pipe(pipe_) == 0) {
      for (const int fd : pipe_) fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
      try {
        watcher_ = std::thread([this] { Watch(); });
        g_wakeFd.store(pipe_[1]);
      } catch (const std::system_error&) {
        // Without the thread, pauses still end on time; only their early wake-up is lost.
      }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGHUP, &ignore, nullptr);
    struct sigaction count {};
    count.sa_handler = CountInterrupt;
    sigemptyset(&count.sa_mask);
    // Interrupted reads and writes of the device go on as if nothing happened.
    count.sa_flags = SA_RESTART;
    // A signal the caller ignored on entry (nohup, a background job of a script) stays
    // ignored: whoever started the program asked that it not end the run.
    for (const auto& [sig, old] : {std::pair{SIGINT, &oldInt_}, std::pair{SIGTERM, &oldTerm_}}) {
      sigaction(sig, nullptr, old);
      if (old->sa_handler != SIG_IGN) sigaction(sig, &count, nullptr);
    }
  }
  ~PosixDownloadSignals() override {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    g_wakeFd.store(-1);
    if (watcher_.joinable()) {
      // A closed write end ends the watcher's read.
      close(pipe_[1]);
      pipe_[1] = -1;
      watcher_.join();
    }
    for (const int fd : pipe_) {
      if (fd >= 0) close(fd);
    }
  }
  PosixDownloadSignals(const PosixDownloadSignals&) = delete;
  PosixDownloadSignals& operator=(const PosixDownloadSignals&) = delete;

  int Interrupts() const override { return g_interrupts.load(std::memory_order_relaxed); }
  bool WaitForInterrupt(int seen, std::chrono::steady_clock::time_point deadline) override {
    return wakeup_.Wait(seen, deadline);
  }
  void AwaitWaiters(int count) override { wakeup_.AwaitWaiters(count); }

 private:
  void Watch() {
    char bytes[64];
    for (;;) {
      const auto n = read(pipe_[0], bytes, sizeof bytes);
      if (n == 0 || (n < 0 && errno != EINTR)) return;
      if (n > 0) wakeup_.Notify();
    }
  }

  int pipe_[2] = {-1, -1};
  Wakeup wakeup_;
  std::thread watcher_;
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

}  // namespace

std::unique_ptr<DownloadSignals> GuardDownloadSignals() {
  return std::make_unique<PosixDownloadSignals>();
}

}  // namespace brennor_cli
