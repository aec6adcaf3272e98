#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reader_link/outcome.h"

namespace reader_sim {
class SimBackend;
}

namespace reader_backends {

struct LinkOptions;

// The simulated readers of a run: as the --sim-state file left them when it is there (the file
// decides how many there are and their modes; --sim-boot and --sim-no-location shape only a
// fresh start), otherwise fresh from the --sim-* options. The options' faults apply either way.
// Null, with `error` set, when the file cannot be read, is not a state file, or holds another
// number of readers than --sim-readers names.
std::unique_ptr<reader_sim::SimBackend> StartSimReaders(const LinkOptions& options,
                                                        std::string* error);

// Writes every simulated reader's state into the --sim-state file (nothing when none is given).
reader_link::Outcome SaveSimReaders(const reader_sim::SimBackend& sim, const LinkOptions& options);

// The options that make the same simulated readers again, for a command to paste: --simulate,
// the state file, the number of readers and --sim-no-location; empty on real devices.
std::vector<std::string> SameSimReadersArgs(const LinkOptions& options);

// What the simulated reader of a row holds that decides what it types for a card.
struct SimulatedTyping {
  std::vector<std::vector<std::uint8_t>> scripts;
  std::uint8_t interval = 0;
};

}  // namespace reader_backends
