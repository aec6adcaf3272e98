#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader_sim/sim_reader_model.h"

namespace reader_sim {

// What a state file says of one reader, which a later run starts from: its parameters and
// scripts, its mode, what its image was (length and digest: the bytes are not kept) and
// whether it is listed with a location.
struct SimReaderState {
  std::uint8_t interval = 16;
  std::uint8_t slot = 0;
  bool started = false;
  std::vector<std::vector<std::uint8_t>> scripts;
  bool bootMode = false;
  std::string image = "0 -";  // the image line's words
  bool located = true;
};

// The readers of a state file, in row order; nullopt when the text is not in its format.
std::optional<std::vector<SimReaderState>> ParseSimState(std::string_view text);

// The reader's parameters, scripts and image as the state says; its mode is given when the
// model is made (SimFaults::startInBootMode).
void ApplySimState(const SimReaderState& state, SimReaderModel& reader);

}  // namespace reader_sim
