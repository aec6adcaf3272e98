#include <langinfo.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>
#include <utility>

#include "cli_common/action_interrupts.h"
#include "cli_common/cli_session.h"

namespace cli_common {

void UseEnvironmentLocale() {
  const char* chosen = std::setlocale(LC_CTYPE, "");
  // An unset or plain ASCII environment (the C locale) cannot carry a name like "carte é".
  const char* codeset = chosen != nullptr ? nl_langinfo(CODESET) : nullptr;
  if (codeset == nullptr || std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

void KeepRunningWhenOutputCloses() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace cli_common

namespace cli_common {
namespace {

volatile std::sig_atomic_t g_interrupts = 0;

void CountInterrupt(int) {
  g_interrupts = g_interrupts + 1;
}

}  // namespace

struct InterruptGuard::Saved {
  struct sigaction interrupt {};
  struct sigaction terminate {};
};

InterruptGuard::InterruptGuard() : saved_(std::make_unique<Saved>()) {
  g_interrupts = 0;
  struct sigaction count {};
  count.sa_handler = CountInterrupt;
  sigemptyset(&count.sa_mask);
  for (auto [sig, saved] :
       {std::pair{SIGINT, &saved_->interrupt}, std::pair{SIGTERM, &saved_->terminate}}) {
    sigaction(sig, nullptr, saved);
    // Ignored by whoever started the program (a background job): it stays ignored.
    if (saved->sa_handler != SIG_IGN) sigaction(sig, &count, nullptr);
  }
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &saved_->interrupt, nullptr);
  sigaction(SIGTERM, &saved_->terminate, nullptr);
}

bool InterruptGuard::Interrupted() const {
  return g_interrupts != 0;
}

}  // namespace cli_common
