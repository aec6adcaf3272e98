#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "cli_common/cli_session.h"

namespace brennor_cli {

// The terminal's signals while a download writes the reader. A flash abandoned half-way
// leaves the reader erased and in boot mode, so while a guard lives nothing the terminal does
// by itself ends the program: a closed output (SIGPIPE) and a closed terminal (SIGHUP) are
// ignored, and SIGINT and SIGTERM are only counted, for the download to act on between blocks
// and in its pauses. A signal ignored when the guard is set up stays ignored.
class DownloadSignals {
 public:
  virtual ~DownloadSignals() = default;
  // SIGINT and SIGTERM received since the guard was set up.
  virtual int Interrupts() const = 0;
  // Waits until Interrupts() differs from `seen` (true) or `deadline` has passed (false). Any
  // number of threads may wait at once; an interrupt wakes them all.
  virtual bool WaitForInterrupt(int seen, std::chrono::steady_clock::time_point deadline) = 0;
  // Returns once `count` threads wait in WaitForInterrupt at the same time, for a caller that
  // must interrupt them only once they are waiting.
  virtual void AwaitWaiters(int count) = 0;
};

// Sets the handling up (one guard at a time). It is to live until the run has ended, its
// recording and state written, so a late interrupt cannot cut those short. Destroying the
// guard gives SIGINT and SIGTERM back their earlier handling; SIGPIPE and SIGHUP stay ignored until
// the program ends, since output still buffered is written at exit.
std::unique_ptr<DownloadSignals> GuardDownloadSignals();

// While it lives, the session's long pauses wake on an interrupt: `stop` is asked as a pause
// begins and at every interrupt during it (the first interrupt's warning is printed there, at
// once); the pause ends as soon as it says the download is to stop, and otherwise runs its
// full time. `stop` is called on the thread of the pause.
class PausesWakeOnInterrupt final : public reader_backends::PauseInterrupter {
 public:
  PausesWakeOnInterrupt(cli_common::Session& session, DownloadSignals& signals,
                        std::function<bool()> stop);
  ~PausesWakeOnInterrupt() override;
  PausesWakeOnInterrupt(const PausesWakeOnInterrupt&) = delete;
  PausesWakeOnInterrupt& operator=(const PausesWakeOnInterrupt&) = delete;

  void WaitUntil(std::chrono::steady_clock::time_point deadline) override;

 private:
  cli_common::Session& session_;
  DownloadSignals& signals_;
  std::function<bool()> stop_;
};

}  // namespace brennor_cli
