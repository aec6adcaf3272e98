#include "reader_link/usb_location.h"

// clang-format off
#include <windows.h>
#include <cfgmgr32.h>
// clang-format on

#include <vector>

namespace reader_link {
namespace {

// The first location path of a device node, empty when it has none.
std::string LocationPath(DEVINST node) {
  ULONG size = 0;
  if (CM_Get_DevNode_Registry_PropertyA(node, CM_DRP_LOCATION_PATHS, nullptr, nullptr, &size, 0) !=
          CR_BUFFER_SMALL ||
      size == 0) {
    return {};
  }
  std::vector<char> buffer(size + 2, '\0');
  if (CM_Get_DevNode_Registry_PropertyA(node, CM_DRP_LOCATION_PATHS, nullptr, buffer.data(), &size,
                                        0) != CR_SUCCESS) {
    return {};
  }
  return std::string(buffer.data());  // the multi-string's first entry
}

}  // namespace

// Its path ends in a USB port, not in a composite device's interface, so the reader and its
// boot mode, which have different interfaces, share it, and so do a reader's keyboard and its
// configuration interface.
std::string UsbLocationOfNode(unsigned long hidNode) {
  std::string fallback;
  DEVINST node = hidNode;
  for (int depth = 0; depth < 8; ++depth) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
    node = parent;
    const std::string path = LocationPath(node);
    if (path.empty()) continue;
    const auto last = path.rfind('#');
    const std::string tail = last == std::string::npos ? path : path.substr(last + 1);
    if (tail.rfind("USB(", 0) == 0) return path;
    if (fallback.empty()) fallback = path;
  }
  return fallback;
}

std::string UsbLocationOfInterface(const std::string& interfacePath) {
  // The device's instance id is the path between its prefix and its class, '#' for '\'.
  std::string id = interfacePath;
  for (const char* prefix : {"\\\\?\\", "\\??\\"}) {
    if (id.rfind(prefix, 0) == 0) id.erase(0, 4);
  }
  const auto classPart = id.rfind("#{");
  if (classPart == std::string::npos) return {};
  id.erase(classPart);
  for (char& c : id) {
    if (c == '#') c = '\\';
  }
  DEVINST node = 0;
  if (CM_Locate_DevNodeA(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return {};
  return UsbLocationOfNode(node);
}

}  // namespace reader_link
