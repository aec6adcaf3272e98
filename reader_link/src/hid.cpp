#include "reader_link/hid.h"

#include <cstring>
#include <set>

namespace reader_link {

bool IsKeyboardOrMouse(std::uint16_t usagePage, std::uint16_t usage) {
  // Generic desktop: pointer, mouse, keyboard, keypad.
  return usagePage == 0x01 && (usage == 0x01 || usage == 0x02 || usage == 0x06 || usage == 0x07);
}

namespace {

// The device a collection belongs to. On Linux every collection of a node has the node's path.
// Windows gives each top-level collection its own interface path, such as
// \\?\hid#vid_19f5&pid_1009&mi_00&col02#7&1a2b3c4d&0&0001#{guid}: the "&colNN" part and the
// last number of the instance part (the collection's index) are all that tell them apart.
std::string DeviceOfCollection(const std::string& path) {
  std::string key;
  for (const char c : path) key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const auto hardwareStart = key.find('#');
  if (hardwareStart == std::string::npos) return path;
  const auto instanceStart = key.find('#', hardwareStart + 1);
  if (instanceStart == std::string::npos) return path;
  const auto instanceEnd = key.find('#', instanceStart + 1);
  const auto collection = key.find("&col", hardwareStart);
  if (collection == std::string::npos || collection > instanceStart) return path;
  const auto collectionEnd = key.find_first_of("&#", collection + 1);
  const auto index = key.rfind('&', instanceEnd == std::string::npos ? key.size() : instanceEnd);
  if (index == std::string::npos || index <= instanceStart) return path;
  return key.substr(0, collection) + key.substr(collectionEnd, index - collectionEnd) +
         (instanceEnd == std::string::npos ? "" : key.substr(instanceEnd));
}

}  // namespace

std::vector<HidDeviceInfo> ListableNodes(const std::vector<HidDeviceInfo>& collections) {
  std::set<std::string> inputDevices;
  for (const auto& entry : collections) {
    if (IsKeyboardOrMouse(entry.usagePage, entry.usage)) {
      inputDevices.insert(DeviceOfCollection(entry.path));
    }
  }
  std::vector<HidDeviceInfo> nodes;
  std::set<std::string> seen;
  for (const auto& entry : collections) {
    if (inputDevices.count(DeviceOfCollection(entry.path)) != 0) continue;
    if (!seen.insert(entry.path).second) continue;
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
