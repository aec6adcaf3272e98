/*
 * Wraps a HID backend so that an interrupt shows up as a failed device exchange. A device opened
 * through the wrapper asks the caller's predicate before each report and, once that returns true,
 * answers kInterrupted without touching the real device. AsInterrupted does the matching job
 * afterwards, relabelling a failure that came from elsewhere.
 */
#include "cli_common/action_interrupts.h"

namespace cli_common {
namespace {

class StoppingDevice final : public reader_link::HidDevice {
 public:
  StoppingDevice(std::unique_ptr<reader_link::HidDevice> inner,
                 const std::function<bool()>& interrupted)
      : inner_(std::move(inner)), interrupted_(interrupted) {}
  reader_link::Outcome SendOutputReport(const reader_link::Report& report) override {
    if (interrupted_()) return Stopped();
    return inner_->SendOutputReport(report);
  }
  reader_link::Outcome GetInputReport(reader_link::Report& report) override {
    if (interrupted_()) return Stopped();
    return inner_->GetInputReport(report);
  }

 private:
  static reader_link::Outcome Stopped() {
    return reader_link::Outcome::Failure(reader_link::FailureKind::kInterrupted,
                                         kMsgActionInterrupted);
  }
  std::unique_ptr<reader_link::HidDevice> inner_;
  std::function<bool()> interrupted_;
};

class StoppingBackend final : public reader_link::HidBackend {
 public:
  StoppingBackend(reader_link::HidBackend& inner, std::function<bool()> interrupted)
      : inner_(inner), interrupted_(std::move(interrupted)) {}
  std::vector<reader_link::HidDeviceInfo> Enumerate() override { return inner_.Enumerate(); }
  reader_link::OpenedDevice Open(const std::string& path) override {
    reader_link::OpenedDevice opened = inner_.Open(path);
    // A failed open goes back as it came, with no device to wrap. The new device copies the
    // predicate, so it does not need this backend to stay alive.
    if (opened.device) {
      opened.device = std::make_unique<StoppingDevice>(std::move(opened.device), interrupted_);
    }
    return opened;
  }

 private:
  // Not owned: the wrapped backend must outlive this one.
  reader_link::HidBackend& inner_;
  std::function<bool()> interrupted_;
};

}  // namespace

std::unique_ptr<reader_link::HidBackend> StopWhenInterrupted(reader_link::HidBackend& inner,
                                                             std::function<bool()> interrupted) {
  return std::make_unique<StoppingBackend>(inner, std::move(interrupted));
}

reader_link::Outcome AsInterrupted(reader_link::Outcome outcome, bool interrupted) {
  // A success stays a success even if the interrupt came meanwhile. A failure keeps its message
  // and any reason it has.
  if (outcome.ok || !interrupted) return outcome;
  outcome.kind = reader_link::FailureKind::kInterrupted;
  if (outcome.reason.empty()) outcome.reason = std::string(kMsgActionInterrupted);
  return outcome;
}

}  // namespace cli_common
