/*
 * Turns download callbacks into console output, for one reader or for several at once, and decides
 * when interrupts stop the work. Positions arrive in blocks, are converted to bytes capped at the
 * image length, and are drawn over the previous progress line at most about every 100 ms until the
 * end is reached. Any other output first closes that open line. Interrupts are polled from a
 * growing count: one gives a warning, two set a stop flag that stays set. The fleet variant keeps
 * its shared state under one mutex, since its observers may run on different threads.
 */
#include "console_observer.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>

namespace brennor_cli {

std::string FormatProgressLine(std::uint64_t written, std::uint64_t total,
                               std::chrono::duration<double> elapsed) {
  constexpr int kBarWidth = 30;
  // Without this cap the unfilled part of the bar would go negative and become a huge string
  // length, and `total - written` below would wrap around.
  written = std::min(written, total);
  // An empty image counts as complete, which avoids dividing by zero. The casts below round down,
  // so 99.9% shows as 99% with 29 of 30 marks.
  const double fraction =
      total == 0 ? 1.0 : static_cast<double>(written) / static_cast<double>(total);
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]";
  char buf[128];
  std::snprintf(buf, sizeof buf, " %3d%%  %llu/%llu bytes", static_cast<int>(fraction * 100),
                static_cast<unsigned long long>(written), static_cast<unsigned long long>(total));
  line += buf;
  const double seconds = elapsed.count();
  // A rate over the first blocks alone says nothing yet.
  if (written == 0 || seconds < 0.2) return line + "  -- KiB/s  --:-- left";
  // Both values are nonzero here, so neither division can fail. For 65,536 of 262,144 bytes after
  // 2 s, the rate is 32.0 KiB/s and the 196,608 bytes left take 6 s, shown as 0:06; adding 0.5
  // rounds to the nearest second.
  const double rate = static_cast<double>(written) / seconds;
  const auto left = static_cast<long long>(static_cast<double>(total - written) / rate + 0.5);
  std::snprintf(buf, sizeof buf, "  %.1f KiB/s  %lld:%02lld left", rate / 1024.0, left / 60,
                left % 60);
  return line + buf;
}

namespace {

// Whether interrupts came that no look during the download answered: none once it stopped,
// the first when it was warned of.
bool UnansweredInterrupts(const std::function<int()>& interrupts, bool stopped, bool warned) {
  // Calling an empty std::function would throw, so that is tested first. A count of 1 is
  // unanswered if no warning was printed; after a warning it takes a count of 2.
  if (!interrupts || stopped) return false;
  return interrupts() > (warned ? 1 : 0);
}

}  // namespace

ConsoleObserver::ConsoleObserver(std::ostream& out, bool terminal, std::size_t imageLength)
    : out_(out), terminal_(terminal), imageLength_(imageLength) {}

// Does nothing when no progress line is open, so messages in a row get no blank lines between
// them.
void ConsoleObserver::EndProgressLine() {
  if (!lineOpen_) return;
  out_ << '\n';
  lineOpen_ = false;
}

void ConsoleObserver::OnStage(brennor::DownloadStage stage) {
  stage_ = stage;
  // The rate is measured from here, so time spent in earlier stages does not lower it.
  if (stage == brennor::DownloadStage::kDownload) writesStart_ = Clock::now();
}

void ConsoleObserver::OnStatus(std::string_view message) {
  EndProgressLine();
  out_ << message << '\n';
  out_.flush();
}

// The total shown comes from imageLength_, so the range is not needed.
void ConsoleObserver::OnProgressRange(std::uint32_t) {}

void ConsoleObserver::WatchInterrupts(std::function<int()> interrupts, std::ostream& err,
                                      bool errTerminal) {
  interrupts_ = std::move(interrupts);
  // Keeps a pointer, so `err` must outlive the polling. It is null until this call, and the code
  // that writes to it first checks that interrupts_ is set.
  err_ = &err;
  errTerminal_ = errTerminal;
}

bool ConsoleObserver::StopRequested() {
  if (stopped_) return true;
  if (!interrupts_) return false;
  const int count = interrupts_();
  // Tested before the warning: if both interrupts arrive between two polls, the download stops
  // without one. The stage is saved apart from stage_, which later OnStage calls can still change.
  if (count >= 2) {
    stopped_ = true;
    stoppedIn_ = stage_;
    return true;
  }
  if (count == 1 && !warned_) {
    warned_ = true;
    // The warning must not land in the middle of the progress line.
    EndProgressLine();
    out_.flush();
    if (errTerminal_) *err_ << '\r';
    *err_ << kMsgFirstInterrupt << '\n';
    err_->flush();
  }
  return false;
}

void ConsoleObserver::AcknowledgeLateInterrupts(bool written) {
  if (!UnansweredInterrupts(interrupts_, stopped_, warned_)) return;
  // Marks the interrupt as answered, so a repeated call with the count still at 1 prints nothing.
  warned_ = true;
  EndProgressLine();
  out_.flush();
  if (errTerminal_) *err_ << '\r';
  *err_ << (written ? kMsgInterruptAfterWrite : kMsgInterruptAtEnd) << '\n';
  err_->flush();
}

void ConsoleObserver::OnProgressPosition(std::uint32_t position) {
  if (!terminal_ || position == 0) return;
  // Widened to 64 bits before multiplying so a large position cannot overflow. A partial last
  // block is cut to the image's end: block 4 of a 100-byte image gives 100, not 128.
  const std::uint64_t written =
      std::min<std::uint64_t>(std::uint64_t{position} * brennor::kIspBlockSize, imageLength_);
  const auto now = Clock::now();
  // Redrawing for every 32-byte block would cost more than the block itself.
  if (written == lastDrawn_) return;
  // The final position skips the 100 ms limit, so the line can reach 100%.
  if (written < imageLength_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  lastDrawn_ = written;
  // The carriage return goes back to the line's start, and the escape sequence erases what remains
  // of a longer earlier line.
  out_ << '\r' << FormatProgressLine(written, imageLength_, now - writesStart_) << "\x1b[K";
  out_.flush();
  lineOpen_ = true;
}

// Forwards one download's callbacks to the shared console under a fixed index. It holds no
// progress of its own, and takes no lock because the console methods it calls lock mutex_
// themselves.
class FleetConsole::ReaderObserver final : public brennor::DownloadObserver {
 public:
  ReaderObserver(FleetConsole& console, std::size_t index, std::uint64_t length)
      : console_(console), index_(index), length_(length) {}
  void OnStage(brennor::DownloadStage stage) override {
    console_.Staged(index_, stage);
    if (stage == brennor::DownloadStage::kDownload) console_.Started();
  }
  void OnStatus(std::string_view) override {}
  void OnProgressRange(std::uint32_t) override {}
  void OnProgressPosition(std::uint32_t position) override {
    console_.Progress(
        index_, std::min<std::uint64_t>(std::uint64_t{position} * brennor::kIspBlockSize, length_));
  }
  bool StopRequested() override { return console_.StopRequested(); }

 private:
  FleetConsole& console_;
  std::size_t index_;
  std::uint64_t length_;
};

FleetConsole::FleetConsole(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

void FleetConsole::WatchInterrupts(std::function<int()> interrupts, std::ostream& err,
                                   bool errTerminal) {
  std::lock_guard lock(mutex_);
  interrupts_ = std::move(interrupts);
  err_ = &err;
  errTerminal_ = errTerminal;
}

std::unique_ptr<brennor::DownloadObserver> FleetConsole::ForReader(std::size_t imageLength) {
  std::lock_guard lock(mutex_);
  // The three vectors grow together under the lock, so one index fits them all; the new observer
  // gets the index of the entries just added.
  written_.push_back(0);
  lengths_.push_back(imageLength);
  stages_.push_back(brennor::DownloadStage::kSwitch);
  return std::make_unique<ReaderObserver>(*this, written_.size() - 1, imageLength);
}

bool FleetConsole::Interrupted() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void FleetConsole::Finish() {
  std::lock_guard lock(mutex_);
  EndProgressLineLocked();
  out_.flush();
  // The interrupt count is read with mutex_ held, here and in StopRequested, so that callback must
  // not call back into this console.
  if (!UnansweredInterrupts(interrupts_, stopped_, warned_)) return;
  warned_ = true;
  if (errTerminal_) *err_ << '\r';
  *err_ << kMsgInterruptAtEnd << '\n';
  err_->flush();
}

void FleetConsole::Staged(std::size_t reader, brennor::DownloadStage stage) {
  std::lock_guard lock(mutex_);
  stages_[reader] = stage;
}

brennor::DownloadStage FleetConsole::StageOf(std::size_t reader) const {
  std::lock_guard lock(mutex_);
  // An index for which no observer was made gives kSwitch, the same stage a new observer starts
  // with.
  return reader < stages_.size() ? stages_[reader] : brennor::DownloadStage::kSwitch;
}

void FleetConsole::Started() {
  std::lock_guard lock(mutex_);
  // The first reader to begin writing starts the common clock; later ones must not reset it, or
  // the combined rate would come out too high.
  if (started_) return;
  started_ = true;
  writesStart_ = Clock::now();
}

// The caller must already hold mutex_; locking it again here would be undefined behavior, as
// std::mutex is not recursive.
void FleetConsole::EndProgressLineLocked() {
  if (!lineOpen_) return;
  out_ << '\n';
  lineOpen_ = false;
}

void FleetConsole::Progress(std::size_t reader, std::uint64_t written) {
  std::lock_guard lock(mutex_);
  written_[reader] = written;
  if (!terminal_) return;
  // Adds up every registered reader, including those that have not begun: with two 65,536-byte
  // images, one done and one half written, the line shows 98,304 of 131,072 bytes, 75%.
  std::uint64_t sum = 0;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < written_.size(); ++i) {
    sum += written_[i];
    total += lengths_[i];
  }
  const auto now = Clock::now();
  if (sum < total && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  out_ << '\r' << FormatProgressLine(sum, total, now - writesStart_) << "\x1b[K";
  out_.flush();
  lineOpen_ = true;
}

bool FleetConsole::StopRequested() {
  std::lock_guard lock(mutex_);
  if (stopped_) return true;
  if (!interrupts_) return false;
  const int count = interrupts_();
  if (count >= 2) {
    stopped_ = true;
    return true;
  }
  // Whichever thread polls first prints the warning; warned_ is set under the lock, so the others
  // stay silent.
  if (count == 1 && !warned_) {
    warned_ = true;
    EndProgressLineLocked();
    out_.flush();
    if (errTerminal_) *err_ << '\r';
    *err_ << kMsgFirstInterrupt << '\n';
    err_->flush();
  }
  return false;
}

}  // namespace brennor_cli
