// A flash on the simulated reader with the real sleeper: about 3 s of the protocol's own
// waits. It shows the pauses as the platform really makes them, the 1 ms ones above all.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <vector>

#include "brennor/update_devices.h"
#include "reader_sim/sim_backend.h"

namespace brennor {
namespace {

using Clock = std::chrono::steady_clock;

// Passes each wait to the real sleeper and keeps the asked and the measured time. The steady clock
// is used because a change of the system time must not falsify a pause.
class MeasuringSleeper final : public reader_link::Sleeper {
 public:
  struct Pause {
    std::uint32_t asked;
    Clock::duration lasted;
  };
  void SleepMs(std::uint32_t ms) override {
    const auto start = Clock::now();
    inner_.SleepMs(ms);
    pauses.push_back({ms, Clock::now() - start});
  }
  std::vector<Pause> pauses;

 private:
  reader_link::PreciseSleeper inner_;
};

// Drops the reports, so no observer work adds to the run. StopRequested stays as the base class
// has it.
class Quiet final : public DownloadObserver {
 public:
  void OnStatus(std::string_view) override {}
  void OnProgressRange(std::uint32_t) override {}
  void OnProgressPosition(std::uint32_t) override {}
};

// Runs the whole path from the device list to the finished flash. The image is 64 blocks long, so
// exactly 64 block pauses must be recorded.
TEST(DownloadPauses, FlashSucceedsAndNoPauseIsShorterThanAsked) {
  std::vector<std::uint8_t> image(64 * kIspBlockSize);
  std::iota(image.begin(), image.end(), std::uint8_t{0});
  const ChipTag tag{'C', 'S', '3', '2'};
  std::copy(tag.begin(), tag.end(), image.end() - 4);

  reader_sim::SimBackend sim;
  sim.AddReader();
  auto pcsc = pcsc_link::MakeAbsentPcscClient();
  reader_link::DeviceTable table;
  RefreshUpdateDevices(sim, *pcsc, table);
  ASSERT_TRUE(EnterIsp(sim, *pcsc, table, reader_link::DefaultChoice(table), tag).ok);

  MeasuringSleeper sleeper;
  Quiet observer;
  EXPECT_EQ(RunDownloadWorker(sim, image, sleeper, observer),
            reader_link::Outcome::Success(kMsgDownloadOk));
  bool flashed = false;
  // Compares what the simulated reader holds with the image, as a success message alone would not
  // prove the bytes arrived.
  sim.WithReader(0, [&](reader_sim::SimReaderModel& m) { flashed = m.ispImage == image; });
  EXPECT_TRUE(flashed);

  int blockPauses = 0;
  for (const auto& p : sleeper.pauses) {
    // Checks a lower bound only, so a busy machine that sleeps longer does not fail the test.
    EXPECT_GE(p.lasted, std::chrono::milliseconds(p.asked)) << p.asked << " ms";
    blockPauses += p.asked == kWaitBetweenBlocksMs ? 1 : 0;
  }
  EXPECT_EQ(blockPauses, 64);
}

}  // namespace
}  // namespace brennor
