#include "reader_link/device_table.h"

#include <utility>

#include "reader_link/product_string.h"

namespace reader_link {

bool DeviceTable::Add(std::uint8_t kind, std::string name) {
  if (count >= kDeviceTableRows) return false;
  rows[count].kind = kind;
  rows[count].productName = std::move(name);
  ++count;
  return true;
}

bool TavrixAcceptsIds(std::uint16_t vendorId, std::uint16_t productId) {
  if (vendorId == 0x10C4) return productId == 0x1009;
  if (vendorId == 0x19F5) return productId == 0x1009 || (productId & 0xFF) == 0x03;
  return false;
}

void DiscoverReaders(HidBackend& backend, DeviceTable& table, IdFilter filter,
                     DiscoveryNotes* notes) {
  for (const HidDeviceInfo& info : backend.Enumerate()) {
    if (!filter(info.vendorId, info.productId)) continue;
    // A device that cannot be opened is skipped, as the system it comes from does.
    OpenError error = OpenError::kNone;
    auto device = backend.Open(info.path, &error);
    if (!device) {
      if (notes != nullptr && error == OpenError::kPermissionDenied) {
        notes->permissionDenied.push_back(info.path);
      }
      continue;
    }
    device.reset();
    if (!table.Add(kKindHid, NarrowProductString(info.productString))) break;
  }
}

std::string PermissionDeniedHint(const std::string& node) {
  return "Permission denied: " + node +
         " belongs to a reader but cannot be opened by this user; install the udev rules "
         "(60-tavrix-brennor.rules) and plug the reader in again.";
}

std::string RefreshReaders(HidBackend& backend, DeviceTable& table, DiscoveryNotes* notes) {
  table.Clear();
  DiscoverReaders(backend, table, TavrixAcceptsIds, notes);
  return std::string(table.count == 0 ? kMsgNoDevice : kMsgFindDeviceOk);
}

std::unique_ptr<HidDevice> OpenReaderByName(HidBackend& backend, std::string_view name) {
  for (const HidDeviceInfo& info : backend.Enumerate()) {
    if (NarrowProductString(info.productString) != name) continue;
    if (auto device = backend.Open(info.path)) return device;
  }
  return nullptr;
}

ReaderChoice DefaultChoice(const DeviceTable& table) {
  if (table.count == 0) return {};
  return {table.rows[0].productName, 0};
}

OpenedReader OpenChosenReader(HidBackend& backend, const DeviceTable& table,
                              const ReaderChoice& choice, Sleeper& sleeper) {
  OpenedReader result;
  // Typed text with no selected row names no table row: treat it as no valid device.
  if (choice.boxText.empty() || choice.selectedIndex < 0 || choice.selectedIndex >= table.count) {
    result.message = std::string(kMsgDeviceInvalid);
    return result;
  }
  result.device = OpenReaderByName(backend, table.rows[choice.selectedIndex].productName);
  if (!result.device) {
    result.message = std::string(kMsgOpenFailure);
    return result;
  }
  sleeper.SleepMs(500);
  return result;
}

}  // namespace reader_link
