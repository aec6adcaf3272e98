#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "reader_link/hid.h"
#include "reader_link/reader_frame.h"

namespace fuzz_support {

// A failed check is a finding: abort so the fuzzer keeps the input.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

// The fuzz input handed out piece by piece. Once it is used up every piece is zero, so a short
// input still runs every procedure to its end.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data, size) {}

  std::uint8_t Byte() { return at_ < data_.size() ? data_[at_++] : 0; }
  bool Bit() { return (Byte() & 1) != 0; }
  std::uint16_t Word() {
    const std::uint8_t high = Byte();
    return static_cast<std::uint16_t>(high << 8 | Byte());
  }
  // Up to `count` bytes, fewer at the end of the input.
  std::span<const std::uint8_t> Bytes(std::size_t count) {
    const std::size_t n = std::min(count, data_.size() - at_);
    const auto part = data_.subspan(at_, n);
    at_ += n;
    return part;
  }
  // A text whose length (at most `maxLength`) comes first.
  std::string Text(std::size_t maxLength) {
    const auto bytes = Bytes(Byte() % (maxLength + 1));
    return std::string(bytes.begin(), bytes.end());
  }
  std::span<const std::uint8_t> Rest() { return Bytes(data_.size() - at_); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// Every report the programs send is a reader frame, an ISP frame or, for a malformed script
// record, all zero; none claims more than the 64 bytes after the report id.
inline void CheckSentReport(const reader_link::Report& report) {
  Check(report[0] == 0x00);
  if (report == reader_link::Report{}) return;
  if (report[1] == 0xAA && report[2] == 0xBB) {
    const std::size_t n = report[3];
    Check(n >= 3 && 3 + n <= 64);
    Check(reader_link::XorCheckByte(report.data() + 3, n) == report[3 + n]);
    return;
  }
  const std::uint16_t length = reader_link::FrameLength(report);
  Check(length >= 3 && length <= 63);
  Check(reader_link::XorCheckByte(report.data() + 1, length) == report[length + 1u]);
}

// Every report the devices of a ScriptedBackend were given (a failed one too), and how many
// devices are open.
struct ScriptedLog {
  std::vector<reader_link::Report> sent;
  int openDevices = 0;
};

// A reader whose every answer is the next piece of the fuzz input. Per exchange one byte
// decides: 0 (also once the input is used up) a well-formed answer that accepts the command,
// 1 an answer of raw bytes from the input, 2 a failed input report, 3 a failed output report.
class ScriptedDevice final : public reader_link::HidDevice {
 public:
  ScriptedDevice(FuzzInput& input, ScriptedLog& log) : input_(input), log_(log) {
    ++log_.openDevices;
  }
  ~ScriptedDevice() override { --log_.openDevices; }
  ScriptedDevice(const ScriptedDevice&) = delete;
  ScriptedDevice& operator=(const ScriptedDevice&) = delete;

  reader_link::Outcome SendOutputReport(const reader_link::Report& report) override {
    CheckSentReport(report);
    log_.sent.push_back(report);
    choice_ = input_.Byte() % 4;
    if (choice_ == 3) return reader_link::SendFailed("Broken pipe");
    answer_ = choice_ == 1 ? RawAnswer() : Accepting(report);
    return reader_link::Outcome::Success({});
  }
  reader_link::Outcome GetInputReport(reader_link::Report& report) override {
    if (choice_ == 2) return reader_link::ReadFailed("Broken pipe");
    report = answer_;
    return reader_link::Outcome::Success({});
  }

 private:
  reader_link::Report RawAnswer() {
    reader_link::Report answer{};
    const auto bytes = input_.Bytes(answer.size());
    std::copy(bytes.begin(), bytes.end(), answer.begin());
    return answer;
  }
  // An ISP status 0, or a reader frame echoing the command code.
  static reader_link::Report Accepting(const reader_link::Report& sent) {
    reader_link::Report answer{};
    if (sent[1] == 0xAA) {
      answer[1] = 0xAA;
      answer[2] = 0xBB;
      answer[3] = 0x03;
      answer[4] = sent[4];
      answer[5] = 0x00;
      answer[6] = reader_link::XorCheckByte(answer.data() + 3, 3);
      return answer;
    }
    answer[2] = 0x04;
    answer[4] = sent[4];
    answer[5] = reader_link::XorCheckByte(answer.data() + 1, 4);
    return answer;
  }

  FuzzInput& input_;
  ScriptedLog& log_;
  int choice_ = 0;
  reader_link::Report answer_{};
};

// A normal-mode reader and a boot-mode device. Each enumeration takes one byte from the input:
// bit 0 hides the reader, bit 1 hides the boot-mode device, bit 2 makes opening fail (all
// present and openable once the input is used up).
class ScriptedBackend final : public reader_link::HidBackend {
 public:
  explicit ScriptedBackend(FuzzInput& input) : input_(input) {}

  std::vector<reader_link::HidDeviceInfo> Enumerate() override {
    const std::uint8_t presence = input_.Byte();
    openFails_ = (presence & 4) != 0;
    std::vector<reader_link::HidDeviceInfo> devices;
    if ((presence & 1) == 0)
      devices.push_back({"reader", 0x19F5, 0x1009, u"Fuzz Reader", 0xFF00, 1, {}, {}});
    if ((presence & 2) == 0)
      devices.push_back({"isp", 0x19F5, 0x0001, u"HID ISP", 0xFF00, 1, {}, {}});
    return devices;
  }
  reader_link::OpenedDevice Open(const std::string&) override {
    if (openFails_) {
      return reader_link::OpenedDevice::NotOpened(reader_link::FailureKind::kCannotOpen,
                                                  "Input/output error");
    }
    return reader_link::OpenedDevice::Opened(std::make_unique<ScriptedDevice>(input_, log));
  }

  ScriptedLog log;

 private:
  FuzzInput& input_;
  bool openFails_ = false;
};

}  // namespace fuzz_support
