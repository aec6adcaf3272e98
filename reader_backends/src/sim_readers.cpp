/*
 * Sets up the simulated readers of a run from the command line or from saved state, and writes
 * that state back at the end. StartSimReaders and SaveSimReaders use the same path, so one run can
 * go on where the last one stopped. Rows are counted from 1 here, as in the options, and turned
 * into indexes only when the parsed state is read.
 */
#include "reader_backends/sim_readers.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "reader_backends/backends.h"
#include "reader_link/native_text.h"
#include "reader_link/regular_file.h"
#include "reader_sim/sim_backend.h"
#include "reader_sim/sim_state_read.h"

namespace reader_backends {
namespace {

// A simRefuseReader of 0 means every row. With simRefuse 3 and simRefuseReader 2, row 2 gets
// refuseNth 3 and the other rows get 0. The boot mode is passed in because a fresh start takes it
// from the options and a restored one from the file.
reader_sim::SimFaults FaultsOf(const LinkOptions& options, int row, bool bootMode) {
  reader_sim::SimFaults faults;
  faults.refuseNth =
      options.simRefuseReader == 0 || options.simRefuseReader == row ? options.simRefuse : 0;
  faults.ignoreEnterIsp = options.simStay;
  faults.startInBootMode = bootMode;
  return faults;
}

// The file's text; nullopt when it is not a readable regular file or is larger than any state
// file a run writes (16 readers of 4,000 scripts).
std::optional<std::string> ReadStateText(const std::string& path) {
  constexpr std::uint64_t kLargest = 16 * 4000 * 128;
  reader_link::RegularFile file = reader_link::OpenRegularFile(path);
  // The size is tested before the buffer is allocated; the limit comes to 8,192,000 bytes.
  if (!file || file.size > kLargest) return std::nullopt;
  std::string text(static_cast<std::size_t>(file.size), '\0');
  // A short read counts as unreadable, so a partly read file is never parsed. An empty file passes
  // with empty text, which the caller takes as a fresh start.
  if (std::fread(text.data(), 1, text.size(), file.file.get()) != text.size()) return std::nullopt;
  return text;
}

}  // namespace

std::unique_ptr<reader_sim::SimBackend> StartSimReaders(const LinkOptions& options,
                                                        std::string* error) {
  auto sim = std::make_unique<reader_sim::SimBackend>();
  // A file not there yet, or empty (as mktemp makes it), holds no readers: a fresh start.
  std::optional<std::string> text;
  std::error_code missing;
  if (!options.simStatePath.empty() &&
      std::filesystem::exists(std::filesystem::status(reader_link::NativePath(options.simStatePath), missing))) {
    text = ReadStateText(options.simStatePath);
    // An existing file that cannot be read ends the start instead of counting as fresh, since a
    // later save would go to that same path.
    if (!text) {
      *error = "--sim-state: " + options.simStatePath + " is not a readable regular file";
      return nullptr;
    }
  }
  if (!text || text->empty()) {
    if (options.simNoLocation) sim->WithoutLocations();
    for (int row = 1; row <= options.simReaders; ++row) {
      const bool boot =
          std::find(options.simBoot.begin(), options.simBoot.end(), row) != options.simBoot.end();
      sim->AddReader(FaultsOf(options, row, boot));
    }
    return sim;
  }
  const std::string notState =
      "--sim-state: " + options.simStatePath + " is not a simulated readers' state file";
  const auto readers = reader_sim::ParseSimState(*text);
  if (!readers) {
    *error = notState;
    return nullptr;
  }
  const int count = static_cast<int>(readers->size());
  // The count is compared only when the option was typed. A file of 3 readers loads without
  // --sim-readers, while --sim-readers 2 is refused.
  if (options.simReadersGiven && options.simReaders != count) {
    *error = "--sim-readers " + std::to_string(options.simReaders) + ": the state file " +
             options.simStatePath + " holds " + std::to_string(count) +
             (count == 1 ? " simulated reader" : " simulated readers");
    return nullptr;
  }
  // Every reader of a file has a location or none has: the backend gives them to all at once.
  if (!readers->empty() && !readers->front().located) sim->WithoutLocations();
  for (int row = 1; row <= count; ++row) {
    const reader_sim::SimReaderState& state = (*readers)[static_cast<std::size_t>(row - 1)];
    // The reader is added with its faults first, and the saved state is then applied to the reader
    // that AddReader returns.
    reader_sim::ApplySimState(state, sim->AddReader(FaultsOf(options, row, state.bootMode)));
  }
  return sim;
}

reader_link::Outcome SaveSimReaders(const reader_sim::SimBackend& sim, const LinkOptions& options) {
  if (options.simStatePath.empty()) return reader_link::Outcome::Success({});
  return reader_link::WriteFileWhole(options.simStatePath, sim.StateText());
}

std::vector<std::string> SameSimReadersArgs(const LinkOptions& options) {
  if (!options.simulate) return {};
  std::vector<std::string> args = {"--simulate"};
  if (!options.simStatePath.empty()) {
    args.insert(args.end(), {"--sim-state", options.simStatePath});
  }
  // A count of 1 is left out. It may be just the untouched default beside a state file that holds
  // more readers, and naming it would then make StartSimReaders refuse the pasted command.
  if (options.simReaders != 1) {
    args.insert(args.end(), {"--sim-readers", std::to_string(options.simReaders)});
  }
  if (options.simNoLocation) args.emplace_back("--sim-no-location");
  return args;
}

}  // namespace reader_backends
