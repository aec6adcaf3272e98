#pragma once

#include <memory>

#include "reader_link/hid.h"

namespace reader_link {

// The production backend over hidapi (hidraw on Linux).
std::unique_ptr<HidBackend> MakeHidapiBackend();

}  // namespace reader_link
