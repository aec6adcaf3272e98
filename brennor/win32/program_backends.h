#pragma once

#include <memory>

#include "brennor/pcsc_client.h"
#include "reader_link/hid.h"

namespace brennor_win32 {

// The reader backends the program talks to: the simulated reader, or the system's HID and
// smart-card services.
struct ProgramBackends {
  std::unique_ptr<reader_link::HidBackend> hid;
  std::unique_ptr<brennor::PcscClient> pcsc;
};

ProgramBackends MakeProgramBackends(bool simulate);

}  // namespace brennor_win32
