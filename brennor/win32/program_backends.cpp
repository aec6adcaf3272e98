#include "program_backends.h"

#include "brennor/update_devices.h"
#include "reader_link/system_hid.h"
#include "reader_sim/sim_backend.h"

namespace brennor_win32 {

ProgramBackends MakeProgramBackends(bool simulate) {
  ProgramBackends backends;
  if (simulate) {
    auto sim = std::make_unique<reader_sim::SimBackend>();
    sim->AddReader();
    backends.hid = std::move(sim);
    // A simulated run must not reach the machine's smart-card service.
    backends.pcsc = brennor::MakeAbsentPcscClient();
  } else {
    backends.hid = reader_link::MakeSystemHidBackend();
    backends.pcsc = brennor::MakeSystemPcscClient();
  }
  return backends;
}

}  // namespace brennor_win32
