#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader_link/errno_text.h"
#include "reader_link/outcome.h"
#include "reader_link/report.h"

namespace reader_link {

struct HidDeviceInfo {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::u16string productString;  // UTF-16 units as the device reports them
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 0;
  // Where the device is plugged in, as the platform names it; the same for a reader and for
  // it in boot mode. Shown and compared, never parsed. Empty when the platform gives none.
  std::string location;
  // The USB serial number string, UTF-16 units as the device reports them; empty when it has
  // none or the system gives none. Outside text: escaped wherever it is shown.
  std::u16string serialNumber;
};

// The words a failed report carries; the system's words ("Broken pipe") go in its reason.
inline constexpr std::string_view kCannotSendReport = "Cannot send the report";
inline constexpr std::string_view kCannotReadReport = "Cannot read the report";
inline constexpr std::string_view kCannotOpenDevice = "Cannot open the device";

// A failed exchange of a report, kind kDeviceIo; `reason` in the system's words, may be empty.
inline Outcome SendFailed(std::string reason) {
  return Outcome::Failure(FailureKind::kDeviceIo, kCannotSendReport, std::move(reason));
}
inline Outcome ReadFailed(std::string reason) {
  return Outcome::Failure(FailureKind::kDeviceIo, kCannotReadReport, std::move(reason));
}

// An open HID device. Destroying it closes the handle.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  virtual Outcome SendOutputReport(const Report& report) = 0;
  virtual Outcome GetInputReport(Report& report) = 0;  // report[0] is the report id (0x00)
};

// What opening a device gave: the device, or why not in `kind` (kNoReader: not there,
// kAccessDenied: the system refuses this user, kCannotOpen: anything else) and `reason`.
// The reader list and the doctor both judge by the kind.
struct OpenedDevice : Outcome {
  std::unique_ptr<HidDevice> device;

  static OpenedDevice Opened(std::unique_ptr<HidDevice> device) {
    return {Outcome::Success({}), std::move(device)};
  }
  static OpenedDevice NotOpened(FailureKind kind, std::string reason) {
    return {Outcome::Failure(kind, kCannotOpenDevice, std::move(reason)), nullptr};
  }
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // Present HID devices in enumeration order, keyboard and mouse collections excluded.
  // Every backend may be called from several threads at once (one device per thread).
  virtual std::vector<HidDeviceInfo> Enumerate() = 0;
  // The device, or why it cannot be opened.
  virtual OpenedDevice Open(const std::string& path) = 0;
};

// The HID backend of the platform this program is built for (hidraw through hidapi on Linux,
// the HID class driver on Windows); the build compiles only that platform's folder.
std::unique_ptr<HidBackend> MakeSystemHidBackend();

// Keyboard, keypad, mouse and pointer collections: the host's input devices, never ours.
bool IsKeyboardOrMouse(std::uint16_t usagePage, std::uint16_t usage);

// From one entry per top-level collection, as the platform lists them, one entry per device
// node (its first), in order. A node that carries any keyboard or mouse collection is dropped
// whole, whatever else it carries: writing to it would go to the keyboard interface. Where
// each collection has an interface path of its own (Windows), the collections of one device
// are judged together.
std::vector<HidDeviceInfo> ListableNodes(const std::vector<HidDeviceInfo>& collections);

// A device's location from the physical path the kernel gives its HID device: the path
// without a trailing "/inputN" (the interface, which differs between a reader and its boot
// mode).
std::string LocationFromPhysicalPath(std::string phys);

}  // namespace reader_link
