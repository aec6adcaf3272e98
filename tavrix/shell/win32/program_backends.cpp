/*
 * Builds the chosen backend, giving the simulator one reader before returning it, so the window
 * has one to find.
 */
#include "program_backends.h"

#include "reader_link/system_hid.h"
#include "reader_sim/sim_backend.h"

namespace tavrix_win32 {

std::unique_ptr<reader_link::HidBackend> MakeProgramBackend(bool simulate) {
  if (!simulate) return reader_link::MakeSystemHidBackend();
  auto sim = std::make_unique<reader_sim::SimBackend>();
  sim->AddReader();
  return sim;
}

}  // namespace tavrix_win32
