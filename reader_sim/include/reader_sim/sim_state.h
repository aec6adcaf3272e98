#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "reader_link/sha256.h"
#include "reader_sim/sim_reader_model.h"

namespace reader_sim {

// The state file names an image by its SHA-256.
using reader_link::Sha256Hex;

// The simulated readers' state file, a format outside checks read: one block per reader in
// row order, blocks separated by one empty line, each block
//   reader N / mode normal|boot / interval D / slot D / started 0|1 /
//   script HEX (one line per stored script, none when none) / image LEN SHA256|-
// and, for readers listed without a location (`located` false), a line "location none".
std::string FormatSimState(const std::vector<const SimReaderModel*>& readers, bool located = true);

}  // namespace reader_sim
