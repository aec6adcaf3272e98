#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "brennor/isp_protocol.h"

namespace brennor_cli {

// One progress line: bar, bytes written of the total, rate and time left. `elapsed` counts
// from the start of the writes; rate and time left show "--" for the first 0.2 s.
std::string FormatProgressLine(std::uint64_t written, std::uint64_t total,
                               std::chrono::duration<double> elapsed);

// What the first interrupt of a download prints on standard error.
inline constexpr std::string_view kMsgFirstInterrupt =
    "brennor-cli: the download goes on so the reader is not left half-written; interrupt "
    "again to abort it.";

// What an interrupt that came during the last exchange of a download prints on standard error,
// when no block was left to look at it: the download ended on its own.
inline constexpr std::string_view kMsgInterruptAfterWrite =
    "brennor-cli: the interrupt came as the last block was written; the download is complete.";
inline constexpr std::string_view kMsgInterruptAtEnd =
    "brennor-cli: the interrupt came as the download ended; the lines below say how it ended.";

// Shows a download on the console. On a terminal: the status messages, and a progress line
// redrawn in place; otherwise the status messages only, one per line.
class ConsoleObserver final : public brennor::DownloadObserver {
 public:
  ConsoleObserver(std::ostream& out, bool terminal, std::size_t imageLength);

  // From now on `interrupts` (a count that only grows) is polled whenever the download asks
  // whether to stop: the first interrupt prints kMsgFirstInterrupt on `err`, the second
  // stops the download. `errTerminal`: `err` is a terminal, where the echoed ^C is written
  // over.
  void WatchInterrupts(std::function<int()> interrupts, std::ostream& err, bool errTerminal);
  // Whether a stop was asked for.
  bool Interrupted() const { return stopped_; }
  // The stage the flash was in when the stop was taken.
  brennor::DownloadStage StoppedIn() const { return stoppedIn_; }
  // The stage the flash last began.
  brennor::DownloadStage Stage() const { return stage_; }
  // Once the download has ended: an interrupt that came after the last look (during the last
  // exchange) is answered too, kMsgInterruptAfterWrite when the reader was `written` whole.
  void AcknowledgeLateInterrupts(bool written);

  void OnStage(brennor::DownloadStage stage) override;
  void OnStatus(std::string_view message) override;
  void OnProgressRange(std::uint32_t maximum) override;
  void OnProgressPosition(std::uint32_t position) override;
  bool StopRequested() override;

 private:
  using Clock = std::chrono::steady_clock;
  void EndProgressLine();

  std::ostream& out_;
  std::ostream* err_ = nullptr;
  bool errTerminal_ = false;
  std::function<int()> interrupts_;
  bool warned_ = false;
  bool stopped_ = false;
  brennor::DownloadStage stage_ = brennor::DownloadStage::kSwitch;
  brennor::DownloadStage stoppedIn_ = brennor::DownloadStage::kSwitch;
  bool terminal_;
  std::uint64_t imageLength_;
  bool lineOpen_ = false;
  Clock::time_point writesStart_{};
  Clock::time_point lastDraw_{};
  std::uint64_t lastDrawn_ = 0;
};

// Shows the downloads of a run over every reader on the console: one progress line for all
// of them together (on a terminal; nothing otherwise), and the interrupt rules of a single
// download for the whole run: the first interrupt prints kMsgFirstInterrupt once, the second
// stops every download. Safe to use from every reader's thread.
class FleetConsole {
 public:
  FleetConsole(std::ostream& out, bool terminal);

  void WatchInterrupts(std::function<int()> interrupts, std::ostream& err, bool errTerminal);
  // An observer for one reader's download of `imageLength` bytes; valid while the console is.
  std::unique_ptr<brennor::DownloadObserver> ForReader(std::size_t imageLength);
  // Whether a stop was asked for.
  bool Interrupted() const;
  // Ends the progress line, if one is shown, and answers an interrupt that came after every
  // download's last look (kMsgInterruptAtEnd).
  void Finish();
  // The interrupt rules, asked by every reader's download (and its pauses).
  bool StopRequested();
  // The stage the download of the `reader`-th observer made by ForReader last began.
  brennor::DownloadStage StageOf(std::size_t reader) const;

 private:
  using Clock = std::chrono::steady_clock;
  class ReaderObserver;
  void Started();
  void Staged(std::size_t reader, brennor::DownloadStage stage);
  void Progress(std::size_t reader, std::uint64_t written);
  void EndProgressLineLocked();

  mutable std::mutex mutex_;
  std::ostream& out_;
  bool terminal_;
  std::ostream* err_ = nullptr;
  bool errTerminal_ = false;
  std::function<int()> interrupts_;
  bool warned_ = false;
  bool stopped_ = false;
  std::vector<std::uint64_t> written_;
  std::vector<std::uint64_t> lengths_;
  std::vector<brennor::DownloadStage> stages_;
  bool started_ = false;
  Clock::time_point writesStart_{};
  Clock::time_point lastDraw_{};
  bool lineOpen_ = false;
};

}  // namespace brennor_cli
