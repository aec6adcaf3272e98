#include <windows.h>

#include <atomic>
#include <clocale>
#include <memory>

#include "cli_common/action_interrupts.h"
#include "cli_common/cli_session.h"

namespace cli_common {

void UseEnvironmentLocale() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) std::setlocale(LC_CTYPE, ".UTF-8");
}

// A closed pipe is a failed write on Windows, never a signal.
void KeepRunningWhenOutputCloses() {}

}  // namespace cli_common

namespace cli_common {
namespace {

std::atomic<int> g_interrupts{0};

// Runs on a thread of its own; TRUE keeps the process running.
BOOL WINAPI CountInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  ++g_interrupts;
  return TRUE;
}

}  // namespace

struct InterruptGuard::Saved {};

InterruptGuard::InterruptGuard() : saved_(std::make_unique<Saved>()) {
  g_interrupts = 0;
  SetConsoleCtrlHandler(CountInterrupt, TRUE);
}

InterruptGuard::~InterruptGuard() {
  SetConsoleCtrlHandler(CountInterrupt, FALSE);
}

bool InterruptGuard::Interrupted() const {
  return g_interrupts != 0;
}

}  // namespace cli_common
