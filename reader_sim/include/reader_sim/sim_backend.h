#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "reader_link/hid.h"
#include "reader_sim/sim_reader_model.h"

namespace reader_sim {

// An in-process HID backend whose devices are simulated readers and plain fixture devices.
// Safe to use from several threads at once.
class SimBackend final : public reader_link::HidBackend {
 public:
  SimBackend();
  ~SimBackend() override;

  // Readers added from now on have no location, as on a platform that gives none.
  void WithoutLocations();

  // A reader that answers like a real one and moves into boot mode on 0xF2. The k-th reader
  // added is plugged in at "sim-k", in both modes.
  SimReaderModel& AddReader(SimFaults faults = {}, std::u16string productString = kSimProductString,
                            std::uint16_t vendorId = kSimVendorId,
                            std::uint16_t productId = kSimProductId);
  // A device that only enumerates (and, when openable, accepts reports and answers zeros).
  // `openFailure`, when not kNone, is the kind every open of it fails with.
  void AddPlainDevice(reader_link::HidDeviceInfo info,
                      reader_link::FailureKind openFailure = reader_link::FailureKind::kNone);

  // Runs `fn` with the reader model under the backend's lock (the model may be in use on
  // another thread).
  void WithReader(std::size_t index, const std::function<void(SimReaderModel&)>& fn);
  std::size_t OpenHandleCount() const;
  // Every reader's state in the state-file format, in the order the readers were added.
  std::string StateText() const;

  std::vector<reader_link::HidDeviceInfo> Enumerate() override;
  reader_link::OpenedDevice Open(const std::string& path) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace reader_sim
