#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// What the simulated reader types when a card is presented: the reader's side of the keyboard,
// written from what the output instructions it stores mean. A model for tests and
// demonstrations, not the firmware of any reader.
namespace reader_sim {

// An 8-byte boot keyboard input report: modifiers, a reserved byte, six key usages.
using KeyboardReport = std::array<std::uint8_t, 8>;

struct TypedCard {
  // Each key as two reports: the key (with left Shift when needed) pressed, then nothing.
  std::vector<KeyboardReport> reports;
  // The scripts reached a read of blocks or of an EMV number, which a card holding only a UID
  // cannot answer: the typing ended there.
  bool needsCardData = false;
};

// The reports the stored scripts type for a card that holds only this UID, in order.
// Instructions the model does not know are passed over.
TypedCard TypeCard(const std::vector<std::vector<std::uint8_t>>& scripts,
                   std::span<const std::uint8_t> uid);

}  // namespace reader_sim
