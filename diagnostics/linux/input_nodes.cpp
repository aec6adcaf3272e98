/*
 * Walks udev's event* input devices and keeps those that sit below a HID device, pairing each node
 * with that device's identifiers and plug location. The location goes through
 * LocationFromPhysicalPath, as it does for the hidraw nodes in the Linux probe, and so the two
 * kinds of node can be matched by it. Nothing is cached: a call makes its own udev context and
 * scans afresh.
 */
#include "diagnostics/input_nodes.h"

#include <libudev.h>

#include <cstdio>
#include <memory>

#include "reader_link/hid.h"

namespace diagnostics {
namespace {

// HID_ID is "BUS:VENDOR:PRODUCT" in hex, such as "0003:000019F5:00001009".
bool ParseHidId(const char* text, std::uint16_t& vendorId, std::uint16_t& productId) {
  unsigned bus = 0;
  unsigned vendor = 0;
  unsigned product = 0;
  // A value above 0xFFFF is refused here, because the casts below would cut it down to some other
  // device's id. The outputs are written only on success: "0003:000019F5:00001009" gives 0x19F5
  // and 0x1009.
  if (text == nullptr || std::sscanf(text, "%x:%x:%x", &bus, &vendor, &product) != 3 ||
      vendor > 0xFFFF || product > 0xFFFF) {
    return false;
  }
  vendorId = static_cast<std::uint16_t>(vendor);
  productId = static_cast<std::uint16_t>(product);
  return true;
}

}  // namespace

std::vector<HidInputNode> HidInputNodes() {
  std::vector<HidInputNode> found;
  const std::unique_ptr<udev, decltype(&udev_unref)> context(udev_new(), udev_unref);
  if (!context) return found;
  const std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)> enumerate(
      udev_enumerate_new(context.get()), udev_enumerate_unref);
  udev_enumerate_add_match_subsystem(enumerate.get(), "input");
  udev_enumerate_add_match_sysname(enumerate.get(), "event*");
  udev_enumerate_scan_devices(enumerate.get());
  for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate.get()); entry != nullptr;
       entry = udev_list_entry_get_next(entry)) {
    const std::unique_ptr<udev_device, decltype(&udev_device_unref)> device(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)),
        udev_device_unref);
    if (!device || udev_device_get_devnode(device.get()) == nullptr) continue;
    // The parent belongs to the child and is not released separately.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device.get(), "hid", nullptr);
    if (hid == nullptr) continue;
    HidInputNode node;
    node.node = udev_device_get_devnode(device.get());
    if (!ParseHidId(udev_device_get_property_value(hid, "HID_ID"), node.vendorId, node.productId)) {
      continue;
    }
    if (const char* phys = udev_device_get_property_value(hid, "HID_PHYS")) {
      node.location = reader_link::LocationFromPhysicalPath(phys);
    }
    // Until udev has set the device up the tag stays nullopt, which differs from false, a node
    // that is set up but lacks the tag.
    if (udev_device_get_is_initialized(device.get()) > 0) {
      node.uaccessTagged = udev_device_has_tag(device.get(), "uaccess") > 0;
    }
    found.push_back(std::move(node));
  }
  return found;
}

}  // namespace diagnostics
