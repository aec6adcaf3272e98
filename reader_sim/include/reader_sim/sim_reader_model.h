#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader_link/report.h"

namespace reader_sim {

using reader_link::Report;

// Faults a test or the command line can inject. Report numbers count output reports from 1
// over the whole run, in both modes.
struct SimFaults {
  std::uint32_t refuseNth = 0;        // answered with a refusal (normal) or status 0x01 (ISP)
  bool ignoreEnterIsp = false;        // 0xF2 is echoed but no ISP device appears
  std::uint32_t failOutputNth = 0;    // the output call itself fails
  std::uint32_t failInputNth = 0;     // the input call after that report fails
  std::uint32_t vanishBeforeNth = 0;  // the device is gone before that report arrives
  bool startInBootMode = false;       // left there by an interrupted update, with no image
};

enum class SimMode { kNormal, kIsp, kGone };

inline constexpr std::uint16_t kSimVendorId = 0x19F5;
inline constexpr std::uint16_t kSimProductId = 0x1009;
inline constexpr std::uint16_t kSimIspProductId = 0x0001;
inline constexpr char16_t kSimProductString[] = u"Simulated Reader";
inline constexpr char16_t kIspProductString[] = u"HID ISP";

// The simulated reader's state and answers, independent of how reports reach it.
class SimReaderModel {
 public:
  struct Answer {
    bool outputOk = true;
    bool inputOk = true;
    Report response{};
  };

  explicit SimReaderModel(SimFaults faults = {})
      : faults_(faults), mode_(faults.startInBootMode ? SimMode::kIsp : SimMode::kNormal) {}

  // One 65-byte output report in, the answer the next input report will carry out.
  Answer HandleOutput(const Report& report);
  // Call after the answer was fetched: a pending switch (into or out of boot mode) happens now.
  void AfterInputReport();

  SimMode mode() const { return mode_; }
  // Changes every time the device leaves or appears, so stale handles can be refused.
  std::uint32_t generation() const { return generation_; }
  bool WillVanishAtNextReport() const;

  // State a test or the uhid program inspects.
  std::uint8_t interval = 16;
  std::uint8_t slot = 0;
  std::vector<std::vector<std::uint8_t>> scripts;
  bool started = false;
  bool ispErased = false;
  std::uint32_t ispNextOffset = 0;
  std::vector<std::uint8_t> ispImage;
  // The image line ("LEN SHA256") a state file gave, kept until the next erase.
  std::string keptImage;
  std::vector<Report> outputLog;  // every output report received, in order

 private:
  Report AnswerNormal(const Report& report, bool refuse);
  Report AnswerIsp(const Report& report, bool refuse);
  void SwitchTo(SimMode mode);

  SimFaults faults_;
  SimMode mode_ = SimMode::kNormal;
  SimMode pendingMode_ = SimMode::kNormal;
  bool switchPending_ = false;
  std::uint32_t generation_ = 0;
  std::uint32_t reportCount_ = 0;
};

}  // namespace reader_sim
