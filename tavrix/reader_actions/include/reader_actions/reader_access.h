#pragma once

#include <memory>

#include "reader_link/device_table.h"
#include "reader_link/discovery.h"
#include "reader_link/hid.h"
#include "reader_link/outcome.h"
#include "reader_link/sleeper.h"

namespace tavrix {

// Tavrix's Refresh: clears the table and discovers the readers Tavrix accepts.
reader_link::Outcome RefreshReaders(reader_link::HidBackend& backend,
                                    reader_link::DeviceTable& table,
                                    reader_link::DiscoveryNotes* notes = nullptr);

// Not ok, with the message to show, when the reader could not be opened; then `reason` says
// why in the system's words when a device was there to open.
struct OpenedReader : reader_link::Outcome {
  std::unique_ptr<reader_link::HidDevice> device;  // null on failure
  explicit operator bool() const { return device != nullptr; }
};

// The preamble of every Tavrix reader action: check the box, open by name, wait 500 ms.
OpenedReader OpenChosenReader(reader_link::HidBackend& backend,
                              const reader_link::DeviceTable& table,
                              const reader_link::ReaderChoice& choice,
                              reader_link::Sleeper& sleeper);

// Everything a reader action needs besides its own inputs: where devices come from, the
// device table behind the reader box, the box's state and the sleeper for the waits.
struct ReaderAccess {
  reader_link::HidBackend& backend;
  const reader_link::DeviceTable& table;
  reader_link::ReaderChoice choice;
  reader_link::Sleeper& sleeper;
};

inline OpenedReader OpenChosenReader(const ReaderAccess& access) {
  return OpenChosenReader(access.backend, access.table, access.choice, access.sleeper);
}

}  // namespace tavrix
