#include "download_signals.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace brennor_cli {
namespace {

// Written by the handler, read by the download threads.
std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free data");

// Wakes the threads waiting in a pause. Only a plain thread may notify it: the POSIX handler
// writes a byte into a pipe, read by a thread that notifies; Windows runs its handler on a
// thread of its own.
struct Wakeup {
  std::mutex mutex;
  std::condition_variable changed;

  void Notify() {
    { std::lock_guard lock(mutex); }
    changed.notify_all();
  }
  bool Wait(int seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, deadline, [seen] { return g_interrupts.load() != seen; });
  }
};

#ifndef _WIN32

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
    sigaction(SIGINT, &count, &oldInt_);
    sigaction(SIGTERM, &count, &oldTerm_);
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

#else

std::atomic<Wakeup*> g_wakeup{nullptr};  // set while a guard lives

// Ctrl-C and Ctrl-Break reach a console program as control events on a thread of their own;
// closing the console cannot be refused for long, so only those two are counted.
BOOL WINAPI CountControlEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  g_interrupts.fetch_add(1, std::memory_order_relaxed);
  if (Wakeup* wakeup = g_wakeup.load()) wakeup->Notify();
  return TRUE;
}

class WindowsDownloadSignals final : public DownloadSignals {
 public:
  WindowsDownloadSignals() {
    g_interrupts.store(0);
    g_wakeup = &wakeup_;
    SetConsoleCtrlHandler(CountControlEvent, TRUE);
  }
  ~WindowsDownloadSignals() override {
    SetConsoleCtrlHandler(CountControlEvent, FALSE);
    g_wakeup.store(nullptr);
  }
  WindowsDownloadSignals(const WindowsDownloadSignals&) = delete;
  WindowsDownloadSignals& operator=(const WindowsDownloadSignals&) = delete;

  int Interrupts() const override { return g_interrupts.load(std::memory_order_relaxed); }
  bool WaitForInterrupt(int seen, std::chrono::steady_clock::time_point deadline) override {
    return wakeup_.Wait(seen, deadline);
  }

 private:
  Wakeup wakeup_;
};

#endif

}  // namespace

PausesWakeOnInterrupt::PausesWakeOnInterrupt(cli_common::Session& session, DownloadSignals& signals,
                                             std::function<bool()> stop)
    : session_(session), signals_(signals), stop_(std::move(stop)) {
  session_.InterruptPauses(this);
}

PausesWakeOnInterrupt::~PausesWakeOnInterrupt() {
  session_.InterruptPauses(nullptr);
}

void PausesWakeOnInterrupt::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  // Taken before `stop` is asked, so an interrupt in between still wakes the wait.
  int seen = signals_.Interrupts();
  while (!stop_()) {
    if (!signals_.WaitForInterrupt(seen, deadline)) return;
    seen = signals_.Interrupts();
  }
}

std::unique_ptr<DownloadSignals> GuardDownloadSignals() {
#ifndef _WIN32
  return std::make_unique<PosixDownloadSignals>();
#else
  return std::make_unique<WindowsDownloadSignals>();
#endif
}

}  // namespace brennor_cli
