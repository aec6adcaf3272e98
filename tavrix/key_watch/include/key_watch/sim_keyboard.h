#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "key_watch/key_reports.h"
#include "key_watch/watch.h"

namespace key_watch {

// A simulated reader's keyboard: sends one card's key reports (through the input layer's rules)
// when the watch first reads, one key per key interval, then stays silent.
class SimKeySource final : public KeySource {
 public:
  // `reports` come in pairs, a key pressed and then released, as a reader types; nothing is
  // typed when they are empty (a reader with no card on it). Reads end early once `stop` is set.
  SimKeySource(std::vector<KeyboardReport> reports, std::uint8_t interval, WatchClock& clock,
               const std::atomic<bool>* stop = nullptr);
  ReadStatus Read(Micros wait, KeyEvent& event) override;

 private:
  void Start();
  // Sleeps until `until` in short steps; false when stopped first.
  bool SleepUntil(Micros until);

  std::vector<KeyboardReport> reports_;
  Micros interval_;
  WatchClock& clock_;
  const std::atomic<bool>* stop_;
  bool started_ = false;
  std::vector<KeyEvent> events_;
  std::size_t next_ = 0;
};

}  // namespace key_watch
