#include "download_signals.h"

#include <utility>

#include "interrupt_wakeup.h"

namespace brennor_cli {

std::atomic<int> detail::g_interrupts{0};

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

}  // namespace brennor_cli
