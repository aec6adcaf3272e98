#include "console_observer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "brennor/isp_protocol.h"

namespace {

TEST(ProgressLine, ShowsBytesRateAndTimeLeft) {
  using std::chrono::duration;
  EXPECT_EQ(brennor_cli::FormatProgressLine(0, 1000, duration<double>(0)),
            "[..............................]   0%  0/1000 bytes  -- KiB/s  --:-- left");
  EXPECT_EQ(brennor_cli::FormatProgressLine(64, 1000, duration<double>(0.002)),
            "[#.............................]   6%  64/1000 bytes  -- KiB/s  --:-- left");
  EXPECT_EQ(brennor_cli::FormatProgressLine(131072, 262144, duration<double>(4.0)),
            "[###############...............]  50%  131072/262144 bytes  32.0 KiB/s  0:04 left");
  EXPECT_EQ(brennor_cli::FormatProgressLine(5000, 4000, duration<double>(60.0)).substr(0, 38),
            "[##############################] 100% ");
}

TEST(ConsoleObserver, WarningNeverLandsInTheProgressLine) {
  // One stream for both, as on a terminal.
  std::ostringstream screen;
  int interrupts = 0;
  brennor_cli::ConsoleObserver observer(screen, true, 64);
  observer.WatchInterrupts([&interrupts] { return interrupts; }, screen, true);
  observer.OnStage(brennor::DownloadStage::kDownload);
  observer.OnStatus(brennor::kMsgDownloading);
  observer.OnProgressPosition(1);
  EXPECT_FALSE(observer.StopRequested());
  interrupts = 1;
  EXPECT_FALSE(observer.StopRequested());
  observer.OnProgressPosition(2);
  EXPECT_FALSE(observer.StopRequested());
  interrupts = 2;
  EXPECT_TRUE(observer.StopRequested());
  EXPECT_TRUE(observer.Interrupted());
  observer.OnStatus(brennor::kMsgDownloadAborted);
  const std::string line = brennor_cli::FormatProgressLine(32, 64, std::chrono::seconds(0));
  const std::string full = brennor_cli::FormatProgressLine(64, 64, std::chrono::seconds(0));
  EXPECT_EQ(screen.str(), "Downloading ... ...\n\r" + line + "\x1b[K\n\r" +
                              std::string(brennor_cli::kMsgFirstInterrupt) + "\n\r" + full +
                              "\x1b[K\nDownload aborted!\n");
}

// An every-reader run: one progress line over all readers' bytes, one warning for the first
// interrupt whichever reader's download asks, and the second stops every one.
TEST(FleetConsole, SumsReadersAndSharesInterrupts) {
  std::ostringstream screen;
  int interrupts = 0;
  brennor_cli::FleetConsole console(screen, true);
  console.WatchInterrupts([&interrupts] { return interrupts; }, screen, false);
  const auto first = console.ForReader(64);
  const auto second = console.ForReader(64);
  for (auto* reader : {first.get(), second.get()}) {
    reader->OnStage(brennor::DownloadStage::kDownload);
    reader->OnStatus(brennor::kMsgDownloading);
  }
  first->OnProgressPosition(1);
  second->OnProgressPosition(1);  // within 100 ms of the last drawing: not drawn
  interrupts = 1;
  EXPECT_FALSE(first->StopRequested());
  EXPECT_FALSE(second->StopRequested());
  first->OnProgressPosition(3);  // past the end of its image: counts as its 64 bytes
  second->OnProgressPosition(2);
  interrupts = 2;
  EXPECT_TRUE(second->StopRequested());
  EXPECT_TRUE(first->StopRequested());
  EXPECT_TRUE(console.Interrupted());
  console.Finish();
  const std::string part = brennor_cli::FormatProgressLine(32, 128, std::chrono::seconds(0));
  const std::string full = brennor_cli::FormatProgressLine(128, 128, std::chrono::seconds(0));
  EXPECT_EQ(screen.str(), "\r" + part + "\x1b[K\n" + std::string(brennor_cli::kMsgFirstInterrupt) +
                              "\n\r" + full + "\x1b[K\n");
}

// An interrupt that comes during the last exchange, when no block is left to look at it, is
// still answered once the download has ended; one already answered is not answered again.
TEST(ConsoleObserver, InterruptsDuringTheLastExchangeAreAnswered) {
  const std::string warning(brennor_cli::kMsgFirstInterrupt);
  const std::string afterWrite(brennor_cli::kMsgInterruptAfterWrite);
  const std::string atEnd(brennor_cli::kMsgInterruptAtEnd);
  struct Case {
    const char* name;
    int duringBlocks;  // interrupts while blocks were written (each looked at)
    int duringFinish;  // interrupts added during the last exchange
    bool written;      // the download ended with the reader written
    std::string err;
  };
  const Case cases[] = {
      {"none", 0, 0, true, ""},
      {"one during the finish", 0, 1, true, afterWrite + "\n"},
      {"one during the blocks", 1, 0, true, warning + "\n"},
      {"the second during the finish", 1, 1, true, warning + "\n" + afterWrite + "\n"},
      {"one as a failed download ends", 0, 1, false, atEnd + "\n"},
      {"a stop answers both", 2, 1, false, warning + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    std::ostringstream err;
    int interrupts = 0;
    brennor_cli::ConsoleObserver observer(out, false, 64);
    observer.WatchInterrupts([&interrupts] { return interrupts; }, err, false);
    observer.OnStage(brennor::DownloadStage::kDownload);
    for (int i = 0; i < c.duringBlocks; ++i) {
      ++interrupts;
      observer.StopRequested();
    }
    interrupts += c.duringFinish;
    observer.OnStatus(c.written ? brennor::kMsgDownloadOk : brennor::kMsgDownloadAborted);
    observer.AcknowledgeLateInterrupts(c.written);
    EXPECT_EQ(err.str(), c.err);
  }
  // Every reader's download over: the fleet's console answers it as it finishes.
  std::ostringstream screen;
  int interrupts = 0;
  brennor_cli::FleetConsole console(screen, false);
  console.WatchInterrupts([&interrupts] { return interrupts; }, screen, false);
  const auto reader = console.ForReader(64);
  EXPECT_FALSE(reader->StopRequested());
  interrupts = 1;
  console.Finish();
  EXPECT_EQ(screen.str(), atEnd + "\n");
}

}  // namespace
