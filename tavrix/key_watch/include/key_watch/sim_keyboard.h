#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "key_watch/typing_model.h"
#include "key_watch/watch.h"

namespace key_watch {

// The simulated reader's keyboard: types one card (its key reports through the input layer's
// rules) when the watch first reads, one stroke per key interval, then stays silent.
class SimKeySource final : public KeySource {
 public:
  // Nothing typed when `strokes` is empty: a reader with no card on it. Reads end early once
  // `stop` is set.
  SimKeySource(std::vector<Stroke> strokes, std::uint8_t interval, WatchClock& clock,
               const std::atomic<bool>* stop = nullptr);
  ReadStatus Read(Micros wait, KeyEvent& event) override;

 private:
  void Start();
  // Sleeps until `until` in short steps; false when stopped first.
  bool SleepUntil(Micros until);

  std::vector<Stroke> strokes_;
  Micros interval_;
  WatchClock& clock_;
  const std::atomic<bool>* stop_;
  bool started_ = false;
  std::vector<KeyEvent> events_;
  std::size_t next_ = 0;
};

}  // namespace key_watch
