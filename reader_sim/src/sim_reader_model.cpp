/*
 * Answers each output report according to the reader's mode, updates the state the report changes
 * and applies the injected faults. HandleOutput computes the answer, and AfterInputReport must
 * follow once it is fetched, because mode switches wait until then so that the answer still comes
 * from the old mode. Each switch raises the generation, by which callers recognise stale handles.
 */
#include "reader_sim/sim_reader_model.h"

#include "reader_link/reader_frame.h"

namespace reader_sim {
namespace {

using reader_link::XorCheckByte;

// A normal-mode answer has the layout of a command frame: L, 0x00, the code, data, check byte.
Report NormalFrame(std::uint8_t code, const std::vector<std::uint8_t>& data) {
  return reader_link::BuildCommandFrame(code, data).value_or(Report{});
}

Report IspAnswer(std::uint8_t command, std::uint8_t status) {
  Report r{};
  r[1] = 0xAA;
  r[2] = 0xBB;
  r[3] = 0x03;
  r[4] = command;
  r[5] = status;
  r[6] = XorCheckByte(r.data() + 3, 3);
  return r;
}

bool IsA501(const Report& r, std::uint16_t length) {
  return length == 6 && r[5] == 0xA5 && r[6] == 0x01;
}

}  // namespace

// With vanishBeforeNth = 3 this is true once two reports were counted; 0 turns the fault off.
bool SimReaderModel::WillVanishAtNextReport() const {
  return faults_.vanishBeforeNth != 0 && reportCount_ + 1 == faults_.vanishBeforeNth;
}

SimReaderModel::Answer SimReaderModel::HandleOutput(const Report& report) {
  if (switchPending_) AfterInputReport();  // the host never fetched the last answer
  Answer answer;
  if (WillVanishAtNextReport()) SwitchTo(SimMode::kGone);
  // Counted before the comparisons below, so the count is at least 1 there and a fault number of 0
  // never matches.
  ++reportCount_;
  if (faults_.failOutputNth == reportCount_ || mode_ == SimMode::kGone) {
    answer.outputOk = false;
    return answer;
  }
  outputLog.push_back(report);
  const bool refuse = faults_.refuseNth == reportCount_;
  answer.response =
      mode_ == SimMode::kIsp ? AnswerIsp(report, refuse) : AnswerNormal(report, refuse);
  // The report has already taken effect; only the fetching of its answer fails.
  answer.inputOk = faults_.failInputNth != reportCount_;
  return answer;
}

void SimReaderModel::AfterInputReport() {
  if (!switchPending_) return;
  switchPending_ = false;
  SwitchTo(pendingMode_);
}

void SimReaderModel::SwitchTo(SimMode mode) {
  mode_ = mode;
  ++generation_;
}

Report SimReaderModel::AnswerNormal(const Report& r, bool refuse) {
  const std::uint16_t length = reader_link::FrameLength(r);
  // The length covers r[1] up to the check byte at r[length + 1]: 4 means no data, and 63 puts the
  // check byte at r[64], the last one. The bounds must be tested before that index is used.
  if (refuse || length < 4 || length > 63 || XorCheckByte(r.data() + 1, length) != r[length + 1u]) {
    return NormalFrame(0x00, {});
  }
  const std::uint8_t code = r[4];
  const std::vector<std::uint8_t> data(r.begin() + 5, r.begin() + 1 + length);
  switch (code) {
    case 0xE1:
      return NormalFrame(code, {interval, 0x00, slot});
    case 0xE2:
      if (data.size() >= 3) {
        interval = data[0];
        slot = data[2];
      }
      break;
    case 0xE3:
      if (IsA501(r, length)) scripts.clear();
      break;
    case 0xE4:
      scripts.push_back(data);
      break;
    case 0xE5:
      if (IsA501(r, length)) started = true;
      break;
    case 0xF2:
      if (!faults_.ignoreEnterIsp) {
        pendingMode_ = SimMode::kIsp;
        switchPending_ = true;
      }
      break;
    default:
      break;
  }
  return NormalFrame(code, {});
}

Report SimReaderModel::AnswerIsp(const Report& r, bool refuse) {
  const std::uint8_t n = r[3];
  const std::uint8_t command = r[4];
  // n counts the bytes from r[3] on, itself included, so the check byte is at r[3 + n], at most
  // r[64].
  const bool framed = r[1] == 0xAA && r[2] == 0xBB && n >= 3 && 3u + n <= 64u &&
                      XorCheckByte(r.data() + 3, n) == r[3u + n];
  if (refuse || !framed) return IspAnswer(command, 0x01);
  switch (command) {
    case 0x31:
      ispErased = true;
      ispImage.clear();
      keptImage.clear();
      ispNextOffset = 0;
      return IspAnswer(command, 0x00);
    case 0x32: {
      const std::uint8_t length = r[5];
      const std::uint32_t offset = (static_cast<std::uint32_t>(r[6]) << 24) |
                                   (static_cast<std::uint32_t>(r[7]) << 16) |
                                   (static_cast<std::uint32_t>(r[8]) << 8) | r[9];
      // The 7 is n, the command, the length and four offset bytes. As n is at most 61, length is
      // at most 54 and the copy stays inside the report. Chunks must follow on: after a first one
      // of 54 bytes, only offset 54 is accepted.
      if (!ispErased || n != length + 7 || offset != ispNextOffset) return IspAnswer(command, 0x01);
      ispImage.insert(ispImage.end(), r.begin() + 10, r.begin() + 10 + length);
      ispNextOffset += length;
      return IspAnswer(command, 0x00);
    }
    case 0x33:
      pendingMode_ = SimMode::kNormal;
      switchPending_ = true;
      return IspAnswer(command, 0x00);
    default:
      return IspAnswer(command, 0x01);
  }
}

}  // namespace reader_sim
