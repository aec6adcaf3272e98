#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reader_link/errno_text.h"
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
};

// What opening a device gave: the reader list and the doctor both judge by it.
enum class OpenError { kNone, kPermissionDenied, kNotFound, kOther };

// An open HID device. Destroying it closes the handle.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  virtual bool SendOutputReport(const Report& report) = 0;
  virtual bool GetInputReport(Report& report) = 0;  // report[0] is the report id (0x00)
  // Why the last call that failed did, in the system's words ("Broken pipe"); empty when none
  // failed or the reason is unknown.
  virtual std::string LastError() const { return {}; }
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // Present HID devices in enumeration order, keyboard and mouse collections excluded.
  // Every backend may be called from several threads at once (one device per thread).
  virtual std::vector<HidDeviceInfo> Enumerate() = 0;
  // nullptr when the device cannot be opened; `error` says why when given.
  virtual std::unique_ptr<HidDevice> Open(const std::string& path, OpenError* error = nullptr) = 0;
  // Why the last Open that failed on the calling thread did, in the system's words; empty when
  // none failed or the reason is unknown. Kept per thread, as threads share a backend.
  virtual std::string LastError() const { return {}; }
};

// The HID backend of the platform this program is built for (hidraw through hidapi on Linux,
// the HID class driver on Windows); the build compiles only that platform's folder.
std::unique_ptr<HidBackend> MakeSystemHidBackend();

// The last failure's reason of a backend shared by several threads: one text per thread.
class ThreadErrors {
 public:
  void Set(std::string text);
  std::string Get() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::thread::id, std::string> byThread_;
};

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
