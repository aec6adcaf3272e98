#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "reader_sim/sim_reader_model.h"

namespace reader_sim {

// SHA-256 of `data` as lower-case hex; the state file names an image by it.
std::string Sha256Hex(std::span<const std::uint8_t> data);

// The simulated readers' state file, a format outside checks read: one block per reader in
// row order, blocks separated by one empty line, each block
//   reader N / mode normal|boot / interval D / slot D / started 0|1 /
//   script HEX (one line per stored script, none when none) / image LEN SHA256|-
std::string FormatSimState(const std::vector<const SimReaderModel*>& readers);

}  // namespace reader_sim
