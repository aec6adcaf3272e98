#include "reader_link/hid.h"

#include <set>

namespace reader_link {

bool IsKeyboardOrMouse(std::uint16_t usagePage, std::uint16_t usage) {
  // Generic desktop: pointer, mouse, keyboard, keypad.
  return usagePage == 0x01 && (usage == 0x01 || usage == 0x02 || usage == 0x06 || usage == 0x07);
}

std::vector<HidDeviceInfo> ListableNodes(const std::vector<HidDeviceInfo>& collections) {
  std::set<std::string> inputNodes;
  for (const auto& entry : collections) {
    if (IsKeyboardOrMouse(entry.usagePage, entry.usage)) inputNodes.insert(entry.path);
  }
  std::vector<HidDeviceInfo> nodes;
  std::set<std::string> seen;
  for (const auto& entry : collections) {
    if (inputNodes.count(entry.path) != 0 || !seen.insert(entry.path).second) continue;
    nodes.push_back(entry);
  }
  return nodes;
}

std::string LocationFromPhysicalPath(std::string phys) {
  if (const auto cut = phys.rfind("/input"); cut != std::string::npos) {
    const auto digits = phys.substr(cut + 6);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
      phys.erase(cut);
    }
  }
  return phys;
}

}  // namespace reader_link
