// The simulated readers' state file, read back by the next run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reader_sim/sim_state.h"
#include "reader_sim/sim_state_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed =
      reader_sim::ParseSimState(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parsed) {
    for (const auto& state : *parsed) {
      reader_sim::SimReaderModel reader;
      reader_sim::ApplySimState(state, reader);
      // What was read writes back in the same shape.
      if (!reader_sim::ParseSimState(reader_sim::FormatSimState({&reader}))) __builtin_trap();
    }
  }
  return 0;
}
