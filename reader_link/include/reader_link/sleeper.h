#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace reader_link {

// Every protocol wait goes through a sleeper so tests can record waits instead of sleeping.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void SleepMs(std::uint32_t ms) = 0;
};

// Sleeps at least the requested time and overshoots by as little as the platform allows
// (a plain 1 ms sleep lasts about 1.14 ms, which adds up over a firmware download).
class PreciseSleeper final : public Sleeper {
 public:
  PreciseSleeper();
  void SleepMs(std::uint32_t ms) override;
};

// Raises the system timer resolution to 1 ms while it lives, for the 1 ms pauses of a
// download: on Windows a 1 ms sleep otherwise lasts up to 15.6 ms. Nothing to do elsewhere.
class FineTimerScope {
 public:
  FineTimerScope();
  ~FineTimerScope();
  FineTimerScope(const FineTimerScope&) = delete;
  FineTimerScope& operator=(const FineTimerScope&) = delete;

 private:
  [[maybe_unused]] bool raised_ = false;  // set only where there is a resolution to raise
};

// Takes no time: every pause is still asked for (so traced and recorded as in a real run), but
// a test of the simulated readers moves on at once. Safe from several threads.
class VirtualSleeper final : public Sleeper {
 public:
  void SleepMs(std::uint32_t ms) override { elapsedMs_ += ms; }
  std::uint64_t elapsedMs() const { return elapsedMs_; }

 private:
  std::atomic<std::uint64_t> elapsedMs_{0};
};

class RecordingSleeper final : public Sleeper {
 public:
  void SleepMs(std::uint32_t ms) override { waits.push_back(ms); }
  std::vector<std::uint32_t> waits;
};

}  // namespace reader_link
