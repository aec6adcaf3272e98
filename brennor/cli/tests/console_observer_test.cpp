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

}  // namespace
