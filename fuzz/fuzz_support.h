#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "reader_link/hid.h"
#include "reader_link/reader_frame.h"

namespace fuzz_support {

// A failed check is a finding: abort so the fuzzer keeps the input.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

// A reader that answers every report with the same bytes, and checks that what it is sent is
// a well-formed reader frame.
class FixedAnswerDevice final : public reader_link::HidDevice {
 public:
  explicit FixedAnswerDevice(const reader_link::Report& answer) : answer_(answer) {}
  bool SendOutputReport(const reader_link::Report& report) override {
    const std::uint16_t length = reader_link::FrameLength(report);
    Check(report[0] == 0x00 && length >= 3 && length <= 63);
    Check(reader_link::XorCheckByte(report.data() + 1, length) == report[length + 1u]);
    return true;
  }
  bool GetInputReport(reader_link::Report& report) override {
    report = answer_;
    return true;
  }

 private:
  reader_link::Report answer_;
};

class FixedAnswerBackend final : public reader_link::HidBackend {
 public:
  explicit FixedAnswerBackend(const reader_link::Report& answer) : answer_(answer) {}
  std::vector<reader_link::HidDeviceInfo> Enumerate() override {
    return {{"fuzz", 0x19F5, 0x1009, u"Fuzz Reader", 0xFF00, 0x01}};
  }
  std::unique_ptr<reader_link::HidDevice> Open(const std::string&,
                                               reader_link::OpenError*) override {
    return std::make_unique<FixedAnswerDevice>(answer_);
  }

 private:
  reader_link::Report answer_;
};

}  // namespace fuzz_support
