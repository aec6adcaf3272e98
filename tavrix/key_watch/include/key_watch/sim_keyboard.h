#pragma once

#include <cstdint>
#include <vector>

#include "key_watch/typing_model.h"
#include "key_watch/watch.h"

namespace key_watch {

// The simulated reader's keyboard: types one card (its key reports through the input layer's
// rules) when the watch first reads, one stroke per key interval, then stays silent.
class SimKeySource final : public KeySource {
 public:
  SimKeySource(std::vector<Stroke> strokes, std::uint8_t interval, WatchClock& clock);
  ReadStatus Read(Micros wait, KeyEvent& event) override;

 private:
  void Start();

  std::vector<Stroke> strokes_;
  Micros interval_;
  WatchClock& clock_;
  bool started_ = false;
  std::vector<KeyEvent> events_;
  std::size_t next_ = 0;
};

}  // namespace key_watch
