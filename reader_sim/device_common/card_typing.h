#pragma once

// The simulated reader typing a card on its keyboard interface, for the device programs: the
// key reports its stored scripts make of the card's UID (`sim_typing`), sent one stroke at a
// time from the program's own loop.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "device_loop.h"
#include "reader_sim/sim_typing.h"

namespace reader_sim {

// A card's UID as hex text (4 to 10 bytes, as UIDs come); nullopt for anything else.
std::optional<std::vector<std::uint8_t>> ParseCardUid(std::string_view text);

class CardTyping {
 public:
  // Starts typing the card as `scripts` say, its first stroke due now; `interval` is the key
  // interval in 100 µs. False, with nothing changed, while an earlier card is being typed: a
  // reader types one card at a time.
  bool Start(const std::vector<std::vector<std::uint8_t>>& scripts, std::uint8_t interval,
             std::span<const std::uint8_t> uid, DeviceClock::time_point now);
  // How long a poll may wait, in whole milliseconds: -1 with nothing to type, 0 once due.
  int PollTimeoutMs(DeviceClock::time_point now) const;
  // The reports of the stroke due now, if one is: the key pressed, then released. The next
  // stroke is due one key interval after `now`, or after the time Sent gives.
  std::vector<KeyboardReport> TakeDue(DeviceClock::time_point now);
  // The stroke just taken reached the kernel at `at`, which stamps its keys meanwhile: counted
  // from there, keys never come faster than the interval, however long the program was kept
  // from sending them.
  void Sent(DeviceClock::time_point at);
  // Ends the typing where it is (the keyboard went away).
  void Cancel();
  bool typing() const { return next_ < reports_.size(); }

 private:
  std::vector<KeyboardReport> reports_;
  std::size_t next_ = 0;
  DeviceClock::time_point due_;
  DeviceClock::duration interval_{};
};

}  // namespace reader_sim
