#pragma once

#include <memory>

#include "reader_link/hid.h"

#ifdef _WIN32
#include "reader_link/windows_hid_backend.h"
#else
#include "reader_link/hidapi_backend.h"
#endif

namespace reader_link {

// The HID backend of the platform this program is built for; the build links only that one.
inline std::unique_ptr<HidBackend> MakeSystemHidBackend() {
#ifdef _WIN32
  return MakeWindowsHidBackend();
#else
  return MakeHidapiBackend();
#endif
}

}  // namespace reader_link
