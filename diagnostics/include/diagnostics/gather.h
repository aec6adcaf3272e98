#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/checks.h"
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

struct GatherOptions {
  reader_link::IdFilter programFilter = nullptr;  // the ids the asking program lists
  std::string acceptedIds;                        // the same, in words
  // The updater's filter, to tell whether a boot-mode device can be chosen there; null when the
  // asking program does not know it.
  reader_link::IdFilter updaterFilter = nullptr;
  bool keyboardLayout = false;  // the configuration program checks the layout
};

// Lists and opens every HID device as the programs' discovery does and asks the probe the rest.
// PC/SC facts are the caller's to add.
SystemFacts GatherFacts(reader_link::HidBackend& backend, SystemProbe& probe,
                        const GatherOptions& options);

}  // namespace diagnostics
