#include "download_signals.h"

#include <windows.h>

#include "interrupt_wakeup.h"

namespace brennor_cli {
namespace {

using detail::g_interrupts;
using detail::Wakeup;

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
  void AwaitWaiters(int count) override { wakeup_.AwaitWaiters(count); }

 private:
  Wakeup wakeup_;
};

}  // namespace

std::unique_ptr<DownloadSignals> GuardDownloadSignals() {
  return std::make_unique<WindowsDownloadSignals>();
}

}  // namespace brennor_cli
