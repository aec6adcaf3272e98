#include "reader_link/hid.h"

#include <hidapi.h>
#include <libudev.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <mutex>
#include <utility>

#include "reader_link/product_string.h"

namespace reader_link {
namespace {

// hidapi shares state between enumeration, open and close (and keeps its error text per
// thread): one thread at a time in those. Exchanges on different devices need no lock.
std::mutex& HidapiMutex() {
  static std::mutex mutex;
  return mutex;
}

// The physical path the kernel gives the HID device behind a hidraw node, without the
// interface part ("/input1"): the port chain, the same for the reader and for it in boot mode.
std::string PhysicalLocation(udev* context, const std::string& node) {
  if (context == nullptr) return {};
  const auto slash = node.rfind('/');
  const std::string sysname = slash == std::string::npos ? node : node.substr(slash + 1);
  udev_device* device = udev_device_new_from_subsystem_sysname(context, "hidraw", sysname.c_str());
  if (device == nullptr) return {};
  std::string phys;
  // The parent is owned by the child device and freed with it.
  if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr)) {
    if (const char* value = udev_device_get_property_value(hid, "HID_PHYS")) phys = value;
  }
  udev_device_unref(device);
  return LocationFromPhysicalPath(std::move(phys));
}

class HidapiDevice final : public HidDevice {
 public:
  explicit HidapiDevice(hid_device* handle) : handle_(handle) {}
  ~HidapiDevice() override {
    std::lock_guard lock(HidapiMutex());
    hid_close(handle_);
  }
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  Outcome SendOutputReport(const Report& report) override {
    errno = 0;
    if (hid_write(handle_, report.data(), report.size()) >= 0) return Outcome::Success({});
    return SendFailed(Reason());
  }
  Outcome GetInputReport(Report& report) override {
    report[0] = 0x00;  // report id: the reader's reports carry none
    errno = 0;
    if (hid_get_input_report(handle_, report.data(), report.size()) >= 0) {
      return Outcome::Success({});
    }
    return ReadFailed(Reason());
  }

 private:
  // hidraw reports every failure through errno (write and ioctl).
  static std::string Reason() { return ErrnoText(errno != 0 ? errno : EIO); }

  hid_device* handle_;
};

class HidapiBackend final : public HidBackend {
 public:
  HidapiBackend() : initialised_(Init()), udev_(udev_new()) {}
  ~HidapiBackend() override {
    if (udev_ != nullptr) udev_unref(udev_);
    std::lock_guard lock(HidapiMutex());
    if (initialised_) hid_exit();
  }
  HidapiBackend(const HidapiBackend&) = delete;
  HidapiBackend& operator=(const HidapiBackend&) = delete;

  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> devices;
    if (!initialised_) return devices;
    std::lock_guard lock(HidapiMutex());
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d != nullptr; d = d->next) {
      if (d->path == nullptr) continue;
      HidDeviceInfo info;
      info.path = d->path;
      info.vendorId = d->vendor_id;
      info.productId = d->product_id;
      info.productString = WideToUtf16(d->product_string);
      info.serialNumber = WideToUtf16(d->serial_number);
      info.usagePage = d->usage_page;
      info.usage = d->usage;
      info.location = PhysicalLocation(udev_, info.path);
      devices.push_back(std::move(info));
    }
    hid_free_enumeration(list);
    // hidapi lists one entry per collection; the decision is per node.
    return ListableNodes(devices);
  }

  OpenedDevice Open(const std::string& path) override {
    hid_device* handle = nullptr;
    int openErrno = EIO;
    if (initialised_) {
      std::lock_guard lock(HidapiMutex());
      errno = 0;
      handle = hid_open_path(path.c_str());
      if (errno != 0) openErrno = errno;
    }
    if (handle != nullptr) return OpenedDevice::Opened(std::make_unique<HidapiDevice>(handle));
    std::string reason = initialised_ ? ErrnoText(openErrno) : "the HID library did not start";
    FailureKind kind = FailureKind::kCannotOpen;
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
      if (errno == EACCES || errno == EPERM) kind = FailureKind::kAccessDenied;
      if (errno == ENOENT) kind = FailureKind::kNoReader;
    }
    return OpenedDevice::NotOpened(kind, std::move(reason));
  }

 private:
  static bool Init() {
    std::lock_guard lock(HidapiMutex());
    return hid_init() == 0;
  }

  bool initialised_;
  udev* udev_;  // libudev is hidapi's own source of the same facts
};

}  // namespace

std::unique_ptr<HidBackend> MakeSystemHidBackend() {
  return std::make_unique<HidapiBackend>();
}

}  // namespace reader_link
