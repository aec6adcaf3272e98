#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reader_sim_usb {

// One USB device made of a configfs gadget with a single FunctionFS function. It is built
// once and then bound to and unbound from the device controller, which plugs it in and out.
class UsbGadget {
 public:
  struct Identity {
    std::string name;  // gadget folder, FunctionFS instance and mount folder name
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string product;  // UTF-8; the kernel hands it out as UTF-16LE
    std::vector<std::uint8_t> descriptors;
    std::vector<std::uint8_t> strings;
    int endpointFiles = 0;
  };

  UsbGadget() = default;
  ~UsbGadget();
  UsbGadget(const UsbGadget&) = delete;
  UsbGadget& operator=(const UsbGadget&) = delete;

  // Builds the gadget under `configfs`/usb_gadget, mounts its FunctionFS under `mountRoot`
  // and hands it the descriptors. False with `error` set when any step fails.
  bool Create(const std::string& configfs, const std::string& mountRoot, const Identity& identity,
              std::string& error);
  bool Bind(const std::string& udc, std::string& error);
  bool Unbind();
  bool bound() const { return bound_; }
  // Unbinds, closes the endpoints, unmounts and removes the gadget's folders.
  void Remove();

  int ep0() const { return ep0_; }
  // Endpoint file N (1-based), -1 when not open.
  int endpoint(int n) const;

 private:
  std::string gadgetDir_;
  std::string mountDir_;
  std::string functionName_;
  int ep0_ = -1;
  std::vector<int> endpoints_;
  bool mounted_ = false;
  bool bound_ = false;
};

// Removes what a UsbGadget of that name left behind when its program died.
void RemoveStaleGadget(const std::string& configfs, const std::string& mountRoot,
                       const std::string& name);

// The first device controller in /sys/class/udc by name, empty when there is none.
std::string FirstUdc();

// A controller's name as a part of a gadget name (configfs folder and FunctionFS instance):
// letters and digits kept, every other character an underscore.
std::string GadgetNameSuffix(const std::string& udc);

}  // namespace reader_sim_usb
