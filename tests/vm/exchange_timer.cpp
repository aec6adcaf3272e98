// Times reader exchanges over the host's HID stack: opens the first HID device with the
// reader's ids and its vendor-defined configuration collection and sends read-parameters commands,
// each one output report and one input report, as fast as they go.
//
//   vm-exchange-timer [COUNT]        (default 200)
//
// Prints "exchanges N mean M ms median D ms min A ms max B ms" (the median says more than the
// mean on a loaded machine, where a few exchanges wait for the CPU); exits 1 when no reader
// answers.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "reader_link/hid.h"
#include "reader_link/reader_frame.h"
#include "reader_sim/sim_reader_model.h"

constexpr std::uint16_t kConfigurationUsagePage = 0xFF00;

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200;
  if (count < 1 || count > 100000) {
    std::fprintf(stderr, "usage: vm-exchange-timer [COUNT 1-100000]\n");
    return 2;
  }
  auto backend = reader_link::MakeSystemHidBackend();
  std::unique_ptr<reader_link::HidDevice> device;
  for (const auto& info : backend->Enumerate()) {
    if (info.vendorId == reader_sim::kSimVendorId && info.productId == reader_sim::kSimProductId &&
        info.usagePage == kConfigurationUsagePage) {
      device = backend->Open(info.path).device;
      if (device) break;
    }
  }
  if (!device) {
    std::fprintf(stderr, "vm-exchange-timer: no reader to open\n");
    return 1;
  }
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!reader_link::SendNamedCommand(*device, reader_link::cmd::kReadParameters, {})) {
      std::fprintf(stderr, "vm-exchange-timer: exchange %ld failed\n", i + 1);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
  std::sort(ms.begin(), ms.end());
  std::printf("exchanges %ld mean %.2f ms median %.2f ms min %.2f ms max %.2f ms\n", count, mean,
              ms[ms.size() / 2], ms.front(), ms.back());
  return 0;
}
