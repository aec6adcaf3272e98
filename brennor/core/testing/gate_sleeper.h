#pragma once
// For the windows' tests: a download held inside one of its waits until the test lets it go.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "brennor/isp_protocol.h"
#include "reader_link/sleeper.h"

namespace brennor::testing {

// Returns at once, except that it holds the waiting thread inside the first wait of
// `holdAtMs` (by default the wait before the erase) until Release().
class GateSleeper final : public reader_link::Sleeper {
 public:
  explicit GateSleeper(std::uint32_t holdAtMs = kWaitBeforeEraseMs) : m_holdAt(holdAtMs) {}

  void SleepMs(std::uint32_t ms) override {
    std::unique_lock lock(m_mutex);
    if (ms != m_holdAt || m_open) return;
    m_held = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  bool Held() {
    std::lock_guard lock(m_mutex);
    return m_held;
  }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  // Holds the next wait of the same length again.
  void Rearm() {
    std::lock_guard lock(m_mutex);
    m_open = false;
    m_held = false;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::uint32_t m_holdAt;
  bool m_held = false;
  bool m_open = false;
};

}  // namespace brennor::testing
