#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/checks.h"
#include "reader_link/accepted_ids.h"
#include "reader_link/device_table.h"
#include "reader_link/hid.h"

namespace diagnostics {

// What the system says about a device node beyond what the HID backend reports.
struct NodeDetails {
  std::string location;
  std::optional<bool> uaccessTagged;
  std::optional<bool> interruptOut;
};

// The platform's side of the checks: udev and sysfs on Linux, the system's own calls on
// Windows. Each answer is plain data, so the checks run on fixtures as well.
class SystemProbe {
 public:
  virtual ~SystemProbe() = default;
  virtual NodeDetails Describe(const std::string& nodePath) = 0;
  virtual RulesFacts Rules() = 0;
  virtual std::optional<std::string> UsbhidQuirks() = 0;
  virtual LayoutFacts KeyboardLayout() = 0;
  // The keyboard interface of each listed reader; nullopt where the platform has no such check.
  virtual std::optional<std::vector<KeyboardNodeFacts>> ReaderKeyboards(
      const std::vector<HidNodeFacts>& /*readers*/) {
    return std::nullopt;
  }
};

// The probe of the platform this program is built for.
std::unique_ptr<SystemProbe> MakeSystemProbe();

// Lists and opens every HID device as the programs' discovery does and asks the probe the rest,
// as the asking program's profile says. PC/SC facts are the caller's to add.
SystemFacts GatherFacts(reader_link::HidBackend& backend, SystemProbe& probe,
                        const reader_link::ProgramProfile& profile);

}  // namespace diagnostics
