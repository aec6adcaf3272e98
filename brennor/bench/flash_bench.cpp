// Flashes a 256 KiB image on the simulated reader with real waits and compares the wall time
// with the protocol's floor (its fixed waits plus 1 ms per block). Exits 1 when a goal is
// missed: ratio >= 1.02, a pause shorter than 1 ms, or more than 15% of one core.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "brennor/firmware_image.h"
#include "brennor/update_devices.h"
#include "reader_sim/sim_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures how long each 1 ms pause really lasts.
class TimedSleeper final : public reader_link::Sleeper {
 public:
  // Pauses of other lengths are slept as well but not recorded, so the statistics cover the waits
  // between blocks. The end time is read before push_back runs, which keeps the vector's growth
  // out of the measured pause.
  void SleepMs(std::uint32_t ms) override {
    const auto start = Clock::now();
    inner_.SleepMs(ms);
    if (ms == 1)
      blockPauses.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::vector<double> blockPauses;  // microseconds

 private:
  reader_link::PreciseSleeper inner_;
};

// Discards the callbacks, so no console output adds to the wall or CPU time being measured.
class Quiet final : public brennor::DownloadObserver {
 public:
  void OnStatus(std::string_view) override {}
  void OnProgressRange(std::uint32_t) override {}
  void OnProgressPosition(std::uint32_t) override {}
};

// User plus system time of the whole process so far, in seconds. It counts from process start, so
// a caller takes the difference of two readings.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t imageSize = 256 * 1024;
  if (argc > 1) {
    // The image needs room for its 4-byte chip tag and must fit the program's image buffer.
    const std::string text = argv[1];
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    // strtoull by itself would accept leading blanks and a sign, and would turn "-1" into a huge
    // value, hence the digits-only test. A number too large for it comes back as ULLONG_MAX, which
    // the upper bound below rejects.
    const bool number = !text.empty() &&
                        text.find_first_not_of("0123456789") == std::string::npos &&
                        end != nullptr && *end == '\0';
    if (argc > 2 || !number || parsed < 4 || parsed > brennor::kImageBufferSize) {
      std::fprintf(stderr,
                   "usage: %s [IMAGE_BYTES]\n  IMAGE_BYTES  image size, 4 to %zu (default %zu)\n",
                   argv[0], static_cast<std::size_t>(brennor::kImageBufferSize), imageSize);
      return 2;
    }
    imageSize = static_cast<std::size_t>(parsed);
  }
  std::vector<std::uint8_t> image(imageSize);
  // The byte counter wraps from 255 to 0, so the pattern repeats every 256 bytes.
  std::iota(image.begin(), image.end(), std::uint8_t{0});
  const char tag[] = "CS32";
  // Copies the four letters without the string's terminating zero. The subtraction stays inside
  // the image because sizes below 4 were refused above.
  std::copy(tag, tag + 4, image.end() - 4);
  // Rounds up, so a partial last block counts as one: with 32-byte blocks, 262,144 bytes make
  // 8,192 blocks and 33 bytes make 2.
  const std::size_t blocks = (imageSize + brennor::kIspBlockSize - 1) / brennor::kIspBlockSize;
  const double floorMs = brennor::kIspSearchFirstWaitMs + brennor::kWaitAfterProgressSetupMs +
                         brennor::kWaitBeforeEraseMs +
                         static_cast<double>(blocks) * brennor::kWaitBetweenBlocksMs;

  reader_sim::SimBackend sim;
  sim.AddReader();
  auto pcsc = pcsc_link::MakeAbsentPcscClient();
  reader_link::DeviceTable table;
  brennor::RefreshUpdateDevices(sim, *pcsc, table);
  // The reader has to be in boot mode before the download. This happens before the clocks start,
  // so its time is in neither the wall time nor the CPU share, and the floor above leaves it out
  // too.
  const auto entered =
      brennor::EnterIsp(sim, *pcsc, table, reader_link::DefaultChoice(table), {'C', 'S', '3', '2'});
  if (!entered.ok) {
    std::fprintf(stderr, "enter boot mode failed: %s\n", entered.message.c_str());
    return 1;
  }

  TimedSleeper sleeper;
  Quiet observer;
  const double cpuStart = CpuSeconds();
  const auto wallStart = Clock::now();
  const auto result = brennor::RunDownloadWorker(sim, image, sleeper, observer);
  const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count();
  // CPU seconds are scaled to milliseconds to match wallMs: 1.2 s of CPU over 8,192 ms gives
  // 0.146, or 14.6% of one core.
  const double cpuShare = (CpuSeconds() - cpuStart) * 1000.0 / wallMs;

  bool flashed = false;
  // Compares what the simulated reader holds with the bytes sent, a check independent of the
  // worker's own result.
  sim.WithReader(0, [&](reader_sim::SimReaderModel& m) { flashed = m.ispImage == image; });
  const auto& p = sleeper.blockPauses;
  // On an empty vector min_element returns end(), which must not be dereferenced, so the figures
  // fall back to 0.
  const double minPause = p.empty() ? 0 : *std::min_element(p.begin(), p.end());
  const double maxPause = p.empty() ? 0 : *std::max_element(p.begin(), p.end());
  const double meanPause =
      p.empty() ? 0 : std::accumulate(p.begin(), p.end(), 0.0) / static_cast<double>(p.size());
  const auto shortPauses = std::count_if(p.begin(), p.end(), [](double us) { return us < 1000.0; });
  // For 8,192 blocks, 2% of the block waits is about 164 ms, which leaves roughly 20 us per block
  // for everything besides the 1 ms pause.
  const double ratio = wallMs / floorMs;

  std::printf("result            %s (image %s)\n", result.message.c_str(),
              flashed ? "verified" : "NOT verified");
  std::printf("image             %zu bytes, %zu blocks\n", imageSize, blocks);
  std::printf("wall time         %.1f ms\n", wallMs);
  std::printf("protocol floor    %.1f ms\n", floorMs);
  std::printf("ratio             %.4f (goal < 1.02)\n", ratio);
  std::printf("1 ms pauses       min %.1f us, mean %.1f us, max %.1f us, %ld shorter than 1 ms\n",
              minPause, meanPause, maxPause, static_cast<long>(shortPauses));
  std::printf("CPU               %.1f%% of one core (goal <= 15%%)\n", cpuShare * 100.0);

  const bool ok = result.ok && flashed && ratio < 1.02 && shortPauses == 0 && cpuShare <= 0.15;
  return ok ? 0 : 1;
}
