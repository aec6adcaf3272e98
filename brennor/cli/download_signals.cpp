#include "download_signals.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace brennor_cli {
namespace {

// Written by the handler, read by the download thread.
std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free data");

#ifndef _WIN32

extern "C" void CountInterrupt(int) {
  g_interrupts.fetch_add(1, std::memory_order_relaxed);
}

class PosixDownloadSignals final : public DownloadSignals {
 public:
  PosixDownloadSignals() {
    g_interrupts.store(0);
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
  }
  PosixDownloadSignals(const PosixDownloadSignals&) = delete;
  PosixDownloadSignals& operator=(const PosixDownloadSignals&) = delete;

  int Interrupts() const override { return g_interrupts.load(std::memory_order_relaxed); }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

#else

// Ctrl-C and Ctrl-Break reach a console program as control events on a thread of their own;
// closing the console cannot be refused for long, so only those two are counted.
BOOL WINAPI CountControlEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  g_interrupts.fetch_add(1, std::memory_order_relaxed);
  return TRUE;
}

class WindowsDownloadSignals final : public DownloadSignals {
 public:
  WindowsDownloadSignals() {
    g_interrupts.store(0);
    SetConsoleCtrlHandler(CountControlEvent, TRUE);
  }
  ~WindowsDownloadSignals() override { SetConsoleCtrlHandler(CountControlEvent, FALSE); }
  WindowsDownloadSignals(const WindowsDownloadSignals&) = delete;
  WindowsDownloadSignals& operator=(const WindowsDownloadSignals&) = delete;

  int Interrupts() const override { return g_interrupts.load(std::memory_order_relaxed); }
};

#endif

}  // namespace

std::unique_ptr<DownloadSignals> GuardDownloadSignals() {
#ifndef _WIN32
  return std::make_unique<PosixDownloadSignals>();
#else
  return std::make_unique<WindowsDownloadSignals>();
#endif
}

}  // namespace brennor_cli
