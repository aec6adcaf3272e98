// Several readers driven at once, one thread each, as the every-reader runs do; meant to run
// under ThreadSanitizer too (the fleet label).
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "reader_link/reader_frame.h"
#include "reader_link/sleeper.h"
#include "reader_link/trace.h"
#include "reader_sim/sim_backend.h"

namespace reader_sim {
namespace {

TEST(SimBackendThreads, EveryReaderOnItsOwnThreadKeepsItsOwnState) {
  constexpr int kReaders = 8;
  constexpr int kRounds = 50;
  SimBackend sim;
  for (int i = 0; i < kReaders; ++i) sim.AddReader();
  std::ostringstream trace;
  std::vector<std::thread> threads;
  for (int i = 0; i < kReaders; ++i) {
    threads.emplace_back([&sim, &trace, i] {
      // Each thread its own traced view, as a fleet run gives every row.
      auto traced = reader_link::MakeTracingBackend(sim, trace, std::to_string(i) + "\t");
      for (int round = 0; round < kRounds; ++round) {
        std::unique_ptr<reader_link::HidDevice> device;
        for (const auto& info : traced->Enumerate()) {
          if (info.location == "sim-" + std::to_string(i + 1))
            device = traced->Open(info.path).device;
        }
        ASSERT_TRUE(device);
        const std::vector<std::uint8_t> data{static_cast<std::uint8_t>(i * 10 + round % 10), 0, 0};
        ASSERT_TRUE(
            reader_link::SendNamedCommand(*device, reader_link::cmd::kWriteParameters, data));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kReaders; ++i) {
    sim.WithReader(static_cast<std::size_t>(i), [i](SimReaderModel& m) {
      EXPECT_EQ(m.interval, i * 10 + (kRounds - 1) % 10) << "reader " << i;
      EXPECT_EQ(m.outputLog.size(), static_cast<std::size_t>(kRounds)) << "reader " << i;
    });
  }
  EXPECT_EQ(sim.OpenHandleCount(), 0u);
  // Lines never mix: every one is a whole report line of one row.
  std::istringstream lines(trace.str());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_EQ(line.size(), tab + 1 + 2 + 65 * 3 - 1) << line;
  }
  EXPECT_EQ(count, kReaders * kRounds * 2);
}

}  // namespace
}  // namespace reader_sim
