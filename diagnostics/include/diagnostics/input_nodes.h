#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The input (evdev) nodes of HID devices, as udev knows them (Linux).
namespace diagnostics {

struct HidInputNode {
  std::string node;      // /dev/input/eventN
  std::string location;  // where its HID device is plugged in, as the reader list shows it
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::optional<bool> uaccessTagged;  // nullopt without udev's database
};

std::vector<HidInputNode> HidInputNodes();

}  // namespace diagnostics
