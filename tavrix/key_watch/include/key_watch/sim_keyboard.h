#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "key_watch/key_reports.h"
#include "key_watch/reader_keyboard.h"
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

// A simulated reader presented with a card that holds only a UID: what its stored scripts type
// for it, at its key interval.
struct SimulatedCard {
  std::vector<KeyboardReport> reports;
  std::uint8_t interval = 0;
  // Space, typed after the card and nowhere within it, ends a card.
  bool spaceEndsCard = false;
  // The scripts read blocks or an EMV card number, which the card does not have.
  bool needsCardData = false;
};
SimulatedCard PresentSimulatedCard(const std::vector<std::vector<std::uint8_t>>& scripts,
                                   std::uint8_t interval, std::span<const std::uint8_t> uid);

// Why nothing, or only part of the card, is typed; empty when the whole card is.
std::string SimulatedCardNote(const SimulatedCard& card);

// The card's keys from a simulated keyboard on a real-time clock of its own, with the note
// above; reads end early once `stop` is set.
KeyboardOpening OpenSimulatedCard(const SimulatedCard& card, const std::atomic<bool>& stop);

}  // namespace key_watch
