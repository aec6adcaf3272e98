#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "key_watch/key_events.h"

// The simulated reader's model of typing a card: what its stored output instructions make of a
// card's UID, and the key reports a US keyboard sends for it. A model for tests and
// demonstrations, written from what the instructions mean; not the firmware of any reader.
namespace key_watch {

// One key the reader strikes: a usage of the Keyboard/Keypad page, with Shift held or not.
struct Stroke {
  std::uint8_t usage = 0;
  bool shift = false;
  bool operator==(const Stroke&) const = default;
};

// The strokes the stored scripts type for a card that holds only this UID, in order. The
// simulated card has no blocks and no EMV application: a script that reads either ends the
// typing there. Instructions the model does not know are passed over.
std::vector<Stroke> TypeCard(const std::vector<std::vector<std::uint8_t>>& scripts,
                             std::span<const std::uint8_t> uid);

// An 8-byte boot keyboard input report: modifiers, a reserved byte, six key usages.
using KeyboardReport = std::array<std::uint8_t, 8>;

// Each stroke as two reports: the key (with Shift when needed) pressed, then nothing pressed.
std::vector<KeyboardReport> KeyReports(std::span<const Stroke> strokes);

// What the kernel's input layer makes of a report after the one before: the modifiers that
// changed, then the keys released and the keys pressed, each with the report's time.
std::vector<KeyEvent> ReportEvents(const KeyboardReport& before, const KeyboardReport& after,
                                   std::chrono::microseconds time);

}  // namespace key_watch
