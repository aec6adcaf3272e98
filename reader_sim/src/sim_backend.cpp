/*
 * Holds simulated devices in one list behind a mutex, enumerates them as HID nodes and opens
 * handles onto them. A handle keeps the shared state, an index into the list and the generation
 * its reader had when opened; entries are only appended, so the index stays valid. Sending a
 * report runs the reader model and stores its answer in the handle; the next read takes that
 * answer and lets the model carry out a pending mode switch. A switch changes the generation, so
 * the host must then enumerate and open again.
 */
#include "reader_sim/sim_backend.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "reader_sim/sim_state.h"

namespace reader_sim {

using reader_link::FailureKind;
using reader_link::HidDevice;
using reader_link::HidDeviceInfo;
using reader_link::OpenedDevice;
using reader_link::Outcome;

// Shared by the backend and its open handles, so a handle that outlives the backend still has its
// entry and model.
struct SimBackend::State {
  struct Entry {
    std::unique_ptr<SimReaderModel> model;  // null for a plain device
    HidDeviceInfo info;                     // identity in normal mode / of the plain device
    FailureKind openFailure = FailureKind::kNone;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
  // Counts only entries with a model, so it is not the entry index: a reader added first has path
  // "sim:0" and location "sim-1", and one added after a single plain device has "sim:1" and
  // "sim-1".
  std::size_t readers = 0;
  bool locations = true;
  // Atomic because a handle's destructor counts down without taking the mutex.
  std::atomic<std::size_t> openHandles{0};
};

namespace {

// The mode is part of the path: entry 0 moves from "sim:0" to "sim:0:isp", and the old path then
// no longer opens.
std::string ReaderPath(std::size_t index, SimMode mode) {
  return "sim:" + std::to_string(index) + (mode == SimMode::kIsp ? ":isp" : "");
}

class SimDevice final : public HidDevice {
 public:
  SimDevice(std::shared_ptr<SimBackend::State> state, std::size_t index, std::uint32_t generation)
      : state_(std::move(state)), index_(index), generation_(generation) {
    ++state_->openHandles;
  }
  ~SimDevice() override { --state_->openHandles; }
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  Outcome SendOutputReport(const reader_link::Report& report) override {
    std::lock_guard lock(state_->mutex);
    SimReaderModel* model = state_->entries[index_].model.get();
    // An answer the host did not fetch is dropped here, so a failed send leaves nothing to read.
    pending_.reset();
    if (model == nullptr) {
      pending_ = SimReaderModel::Answer{};
      return Outcome::Success({});
    }
    // The reasons the kernel gives: a device unplugged since it was opened, a stalled request.
    if (model->generation() != generation_) return SendFailed(ENODEV);
    auto answer = model->HandleOutput(report);
    // The model reports a vanished device and an injected output failure alike; its mode after the
    // call tells them apart.
    if (!answer.outputOk) return SendFailed(model->mode() == SimMode::kGone ? ENODEV : EPIPE);
    pending_ = answer;
    return Outcome::Success({});
  }

  Outcome GetInputReport(reader_link::Report& report) override {
    std::lock_guard lock(state_->mutex);
    SimReaderModel* model = state_->entries[index_].model.get();
    if (model != nullptr && model->generation() != generation_) return ReadFailed(ENODEV);
    if (!pending_) return ReadFailed(EPIPE);
    const auto answer = *pending_;
    pending_.reset();
    // This comes before the inputOk check, so a pending switch happens even when the read itself
    // is made to fail. It runs once per answer, since pending_ was just cleared.
    if (model != nullptr) model->AfterInputReport();
    if (!answer.inputOk) return ReadFailed(EPIPE);
    report = answer.response;
    return Outcome::Success({});
  }

 private:
  static Outcome SendFailed(int code) {
    return reader_link::SendFailed(reader_link::ErrnoText(code));
  }
  static Outcome ReadFailed(int code) {
    return reader_link::ReadFailed(reader_link::ErrnoText(code));
  }

  std::shared_ptr<SimBackend::State> state_;
  std::size_t index_;
  std::uint32_t generation_;
  std::optional<SimReaderModel::Answer> pending_;
};

}  // namespace

SimBackend::SimBackend() : state_(std::make_shared<State>()) {}
SimBackend::~SimBackend() = default;

void SimBackend::WithoutLocations() {
  std::lock_guard lock(state_->mutex);
  state_->locations = false;
}

SimReaderModel& SimBackend::AddReader(SimFaults faults, std::u16string productString,
                                      std::uint16_t vendorId, std::uint16_t productId) {
  std::lock_guard lock(state_->mutex);
  State::Entry entry;
  entry.model = std::make_unique<SimReaderModel>(faults);
  entry.info.vendorId = vendorId;
  entry.info.productId = productId;
  entry.info.productString = std::move(productString);
  entry.info.usagePage = 0xFF00;
  entry.info.usage = 0x01;
  ++state_->readers;
  if (state_->locations) entry.info.location = "sim-" + std::to_string(state_->readers);
  // Each simulated reader has a serial number of its own, as real ones may.
  const std::string serial = "SIM" + std::to_string(1000 + state_->readers);
  entry.info.serialNumber = std::u16string(serial.begin(), serial.end());
  state_->entries.push_back(std::move(entry));
  // The model lives on the heap, so this reference stays valid when later additions make the
  // vector grow.
  return *state_->entries.back().model;
}

void SimBackend::AddPlainDevice(HidDeviceInfo info, FailureKind openFailure) {
  std::lock_guard lock(state_->mutex);
  if (info.path.empty()) info.path = "sim:plain" + std::to_string(state_->entries.size());
  state_->entries.push_back(State::Entry{nullptr, std::move(info), openFailure});
}

// The index counts readers from 0 and skips plain devices; past the last reader, fn is not called.
// The mutex is not recursive, so fn must not call anything here that locks it, such as Enumerate
// or a handle's send.
void SimBackend::WithReader(std::size_t index, const std::function<void(SimReaderModel&)>& fn) {
  std::lock_guard lock(state_->mutex);
  std::size_t seen = 0;
  for (auto& entry : state_->entries) {
    if (!entry.model) continue;
    if (seen++ == index) {
      fn(*entry.model);
      return;
    }
  }
}

std::size_t SimBackend::OpenHandleCount() const {
  return state_->openHandles.load();
}

std::string SimBackend::StateText() const {
  std::lock_guard lock(state_->mutex);
  std::vector<const SimReaderModel*> readers;
  for (const auto& entry : state_->entries) {
    if (entry.model) readers.push_back(entry.model.get());
  }
  return FormatSimState(readers, state_->locations);
}

std::vector<HidDeviceInfo> SimBackend::Enumerate() {
  std::lock_guard lock(state_->mutex);
  std::vector<HidDeviceInfo> devices;
  for (std::size_t i = 0; i < state_->entries.size(); ++i) {
    const auto& entry = state_->entries[i];
    if (!entry.model) {
      devices.push_back(entry.info);
      continue;
    }
    const SimMode mode = entry.model->mode();
    if (mode == SimMode::kGone) continue;
    HidDeviceInfo info = entry.info;
    info.path = ReaderPath(i, mode);
    // Only the ids and product string change in boot mode; location and serial number stay those
    // of the same reader.
    if (mode == SimMode::kIsp) {
      info.vendorId = kSimVendorId;
      info.productId = kSimIspProductId;
      info.productString = kIspProductString;
    }
    devices.push_back(std::move(info));
  }
  return reader_link::ListableNodes(devices);
}

OpenedDevice SimBackend::Open(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  // The words the kernel gives each kind.
  auto fail = [](FailureKind kind) {
    return OpenedDevice::NotOpened(
        kind, reader_link::ErrnoText(kind == FailureKind::kAccessDenied ? EACCES
                                     : kind == FailureKind::kNoReader   ? ENOENT
                                                                        : EIO));
  };
  for (std::size_t i = 0; i < state_->entries.size(); ++i) {
    const auto& entry = state_->entries[i];
    if (!entry.model) {
      if (entry.info.path != path) continue;
      if (entry.openFailure != FailureKind::kNone) return fail(entry.openFailure);
      // The generation 0 is a filler: a plain device has no model to compare it with.
      return OpenedDevice::Opened(std::make_unique<SimDevice>(state_, i, 0));
    }
    const SimMode mode = entry.model->mode();
    if (mode == SimMode::kGone || ReaderPath(i, mode) != path) continue;
    return OpenedDevice::Opened(std::make_unique<SimDevice>(state_, i, entry.model->generation()));
  }
  return fail(FailureKind::kNoReader);
}

}  // namespace reader_sim
