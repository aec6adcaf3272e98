#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "reader_sim/sim_reader_model.h"

namespace reader_sim {

// What a state file says of one reader that a later run starts from: its parameters and
// scripts (its mode and image stay with the run that wrote them).
struct SimReaderState {
  std::uint8_t interval = 16;
  std::uint8_t slot = 0;
  bool started = false;
  std::vector<std::vector<std::uint8_t>> scripts;
};

// The readers of a state file, in row order; nullopt when the text is not in its format.
std::optional<std::vector<SimReaderState>> ParseSimState(std::string_view text);

void ApplySimState(const SimReaderState& state, SimReaderModel& reader);

}  // namespace reader_sim
