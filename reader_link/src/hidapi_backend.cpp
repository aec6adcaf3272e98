#include "reader_link/hidapi_backend.h"

#include <hidapi.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>

#include "reader_link/product_string.h"

namespace reader_link {
namespace {

class HidapiDevice final : public HidDevice {
 public:
  explicit HidapiDevice(hid_device* handle) : handle_(handle) {}
  ~HidapiDevice() override { hid_close(handle_); }
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  bool SendOutputReport(const Report& report) override {
    return hid_write(handle_, report.data(), report.size()) >= 0;
  }
  bool GetInputReport(Report& report) override {
    report[0] = 0x00;  // report id: the reader's reports carry none
    return hid_get_input_report(handle_, report.data(), report.size()) >= 0;
  }

 private:
  hid_device* handle_;
};

class HidapiBackend final : public HidBackend {
 public:
  HidapiBackend() : initialised_(hid_init() == 0) {}
  ~HidapiBackend() override {
    if (initialised_) hid_exit();
  }
  HidapiBackend(const HidapiBackend&) = delete;
  HidapiBackend& operator=(const HidapiBackend&) = delete;

  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> devices;
    if (!initialised_) return devices;
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d != nullptr; d = d->next) {
      if (d->path == nullptr) continue;
      HidDeviceInfo info;
      info.path = d->path;
      info.vendorId = d->vendor_id;
      info.productId = d->product_id;
      info.productString = WideToUtf16(d->product_string);
      info.usagePage = d->usage_page;
      info.usage = d->usage;
      devices.push_back(std::move(info));
    }
    hid_free_enumeration(list);
    // hidapi lists one entry per collection; the decision is per node.
    return ListableNodes(devices);
  }

  std::unique_ptr<HidDevice> Open(const std::string& path, OpenError* error) override {
    hid_device* handle = initialised_ ? hid_open_path(path.c_str()) : nullptr;
    if (handle != nullptr) {
      if (error != nullptr) *error = OpenError::kNone;
      return std::make_unique<HidapiDevice>(handle);
    }
    if (error != nullptr) {
      *error = OpenError::kOther;
      if (::access(path.c_str(), R_OK | W_OK) != 0) {
        if (errno == EACCES || errno == EPERM) *error = OpenError::kPermissionDenied;
        if (errno == ENOENT) *error = OpenError::kNotFound;
      }
    }
    return nullptr;
  }

 private:
  bool initialised_;
};

}  // namespace

std::unique_ptr<HidBackend> MakeHidapiBackend() {
  return std::make_unique<HidapiBackend>();
}

}  // namespace reader_link
