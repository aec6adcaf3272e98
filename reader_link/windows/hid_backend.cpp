#include "reader_link/hid.h"

// The HID and SetupAPI headers need the types <windows.h> declares: keep this order. The
// HID headers declare C functions without saying so.
// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "reader_link/product_string.h"
#include "reader_link/system_error_text.h"
#include "reader_link/usb_location.h"

namespace reader_link {
namespace {

// A file handle that is closed on every path out.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

// Readers are shared with whoever else has them open, as the HID class driver allows.
HANDLE OpenDevicePath(const std::string& path, DWORD access) {
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// UTF-16LE units of a driver's buffer, up to the first zero unit.
std::u16string UnitsUpToZero(const std::uint8_t* bytes, std::size_t size) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// The driver writes UTF-16LE into a 64-byte buffer filled with 0xCC beforehand. The units
// before the first zero unit are the string; a string that fills the buffer has no
// terminator and keeps all 32 units (narrowing keeps what fits). A failed call gives an
// empty name rather than the fill bytes.
std::u16string ReadProductString(HANDLE device) {
  ProductBuffer buffer;
  buffer.fill(0xCC);
  if (!HidD_GetProductString(device, buffer.data(), static_cast<ULONG>(buffer.size()))) return {};
  return UnitsUpToZero(buffer.data(), buffer.size());
}

// The USB serial number string (at most 126 UTF-16 units, as a USB string descriptor holds);
// empty when the device has none or the call fails.
std::u16string ReadSerialNumber(HANDLE device) {
  std::array<std::uint8_t, 256> buffer{};
  if (!HidD_GetSerialNumberString(device, buffer.data(), static_cast<ULONG>(buffer.size()))) {
    return {};
  }
  return UnitsUpToZero(buffer.data(), buffer.size());
}

// Usage page and usage of the top-level collection; zero when the driver gives none.
void ReadTopLevelUsage(HANDLE device, HidDeviceInfo& info) {
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!HidD_GetPreparsedData(device, &preparsed)) return;
  HIDP_CAPS caps{};
  if (HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS) {
    info.usagePage = caps.UsagePage;
    info.usage = caps.Usage;
  }
  HidD_FreePreparsedData(preparsed);
}

// Enumeration and open run one thread at a time, as on every platform (the HID library of
// the other one needs it; one rule for both keeps fleet runs alike).
std::mutex& EnumerationMutex() {
  static std::mutex mutex;
  return mutex;
}

// The device path of one interface; empty when its detail cannot be read. `node` receives the
// interface's device node.
std::string InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData, DEVINST& node) {
  DWORD size = 0;
  SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, &size, nullptr);
  const std::size_t pathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
  if (size <= pathOffset) return {};
  // Storage of 8-byte words keeps the detail structure aligned.
  std::vector<std::uint64_t> storage((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  SP_DEVINFO_DATA deviceData{};
  deviceData.cbSize = sizeof(deviceData);
  if (!SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, size, nullptr, &deviceData)) {
    return {};
  }
  node = deviceData.DevInst;
  const char* path = detail->DevicePath;
  return std::string(path, strnlen(path, size - pathOffset));
}

class WindowsHidDevice final : public HidDevice {
 public:
  explicit WindowsHidDevice(HANDLE handle) : handle_(handle) {}
  ~WindowsHidDevice() override { CloseHandle(handle_); }
  WindowsHidDevice(const WindowsHidDevice&) = delete;
  WindowsHidDevice& operator=(const WindowsHidDevice&) = delete;

  // Both go as control requests, whatever endpoints the reader has.
  Outcome SendOutputReport(const Report& report) override {
    Report out = report;  // the call takes a writable buffer
    if (HidD_SetOutputReport(handle_, out.data(), static_cast<ULONG>(out.size())) != FALSE) {
      return Outcome::Success({});
    }
    return SendFailed(SystemErrorText(GetLastError()));
  }
  Outcome GetInputReport(Report& report) override {
    report[0] = 0x00;  // report id: the reader's reports carry none
    if (HidD_GetInputReport(handle_, report.data(), static_cast<ULONG>(report.size())) != FALSE) {
      return Outcome::Success({});
    }
    return ReadFailed(SystemErrorText(GetLastError()));
  }

 private:
  HANDLE handle_;
};

class WindowsHidBackend final : public HidBackend {
 public:
  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> devices;
    std::lock_guard lock(EnumerationMutex());
    GUID hidGuid;
    HidD_GetHidGuid(&hidGuid);
    HDEVINFO set =
        SetupDiGetClassDevsA(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return devices;
    for (DWORD index = 0;; ++index) {
      SP_DEVICE_INTERFACE_DATA interfaceData{};
      interfaceData.cbSize = sizeof(interfaceData);
      if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &interfaceData)) {
        if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
        continue;  // this interface only; the next one may still be read
      }
      HidDeviceInfo info;
      DEVINST node = 0;
      info.path = InterfacePath(set, interfaceData, node);
      if (info.path.empty()) continue;
      // Query access only: attributes and strings can be read from any device, so a reader
      // that refuses to be opened for writing still shows up, and Open names the refusal.
      FileHandle device(OpenDevicePath(info.path, 0));
      if (!device.valid()) continue;
      HIDD_ATTRIBUTES attributes{};
      attributes.Size = sizeof(attributes);
      if (!HidD_GetAttributes(device.get(), &attributes)) continue;
      info.vendorId = attributes.VendorID;
      info.productId = attributes.ProductID;
      ReadTopLevelUsage(device.get(), info);
      info.productString = ReadProductString(device.get());
      info.serialNumber = ReadSerialNumber(device.get());
      info.location = UsbLocationOfNode(node);
      devices.push_back(std::move(info));
    }
    SetupDiDestroyDeviceInfoList(set);
    // A keyboard's other collections (consumer control, system control) are listed as
    // interfaces of their own: the keyboard rule must see them together.
    return ListableNodes(devices);
  }

  OpenedDevice Open(const std::string& path) override {
    std::unique_lock lock(EnumerationMutex());
    FileHandle device(OpenDevicePath(path, GENERIC_WRITE));
    const DWORD openError = device.valid() ? ERROR_SUCCESS : GetLastError();
    lock.unlock();
    if (device.valid()) {
      return OpenedDevice::Opened(std::make_unique<WindowsHidDevice>(device.release()));
    }
    FailureKind kind = FailureKind::kCannotOpen;
    switch (openError) {
      case ERROR_ACCESS_DENIED:
        kind = FailureKind::kAccessDenied;
        break;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        kind = FailureKind::kNoReader;
        break;
      default:
        break;
    }
    return OpenedDevice::NotOpened(kind, SystemErrorText(openError));
  }
};

}  // namespace

std::unique_ptr<HidBackend> MakeSystemHidBackend() {
  return std::make_unique<WindowsHidBackend>();
}

}  // namespace reader_link
