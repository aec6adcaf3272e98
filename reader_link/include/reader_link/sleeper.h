#pragma once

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

class RecordingSleeper final : public Sleeper {
 public:
  void SleepMs(std::uint32_t ms) override { waits.push_back(ms); }
  std::vector<std::uint32_t> waits;
};

}  // namespace reader_link
