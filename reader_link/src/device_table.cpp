#include "reader_link/device_table.h"

#include <utility>

#include "reader_link/product_string.h"

namespace reader_link {

bool DeviceTable::Add(std::uint8_t kind, std::string name, std::string location) {
  if (count >= kDeviceTableRows) return false;
  rows[count].kind = kind;
  rows[count].productName = std::move(name);
  rows[count].location = std::move(location);
  rows[count].vendorId = 0;
  rows[count].productId = 0;
  ++count;
  return true;
}

bool TavrixAcceptsIds(std::uint16_t vendorId, std::uint16_t productId) {
  if (vendorId == 0x10C4) return productId == 0x1009;
  if (vendorId == 0x19F5) return productId == 0x1009 || (productId & 0xFF) == 0x03;
  return false;
}

int DeviceTable::Occurrence(int row) const {
  int occurrence = 0;
  for (int i = 0; i <= row && i < count; ++i) {
    const auto& entry = rows[static_cast<std::size_t>(i)];
    const auto& chosen = rows[static_cast<std::size_t>(row)];
    if (entry.kind == chosen.kind && entry.productName == chosen.productName) ++occurrence;
  }
  return occurrence;
}

bool DeviceTable::NameShared(int row) const {
  if (row < 0 || row >= count) return false;
  const auto& chosen = rows[static_cast<std::size_t>(row)];
  for (int i = 0; i < count; ++i) {
    const auto& entry = rows[static_cast<std::size_t>(i)];
    if (i != row && entry.kind == chosen.kind && entry.productName == chosen.productName) {
      return true;
    }
  }
  return false;
}

void DiscoverReaders(HidBackend& backend, DeviceTable& table, IdFilter filter,
                     DiscoveryNotes* notes) {
  table.hidFilter = filter;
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
    if (!table.Add(kKindHid, NarrowProductString(info.productString), info.location)) break;
    table.rows[table.count - 1u].vendorId = info.vendorId;
    table.rows[table.count - 1u].productId = info.productId;
  }
}

std::string PermissionDeniedHint(const std::string& node) {
#if defined(_WIN32)
  // Windows refuses a HID device that another program holds open without sharing it.
  return "Permission denied: " + node +
         " belongs to a reader but cannot be opened; close any other program that uses the "
         "reader, or plug the reader in again.";
#else
  return "Permission denied: " + node +
         " belongs to a reader but cannot be opened by this user; install the udev rules "
         "(60-tavrix-brennor.rules) and plug the reader in again.";
#endif
}

std::string RefreshReaders(HidBackend& backend, DeviceTable& table, DiscoveryNotes* notes) {
  table.Clear();
  DiscoverReaders(backend, table, TavrixAcceptsIds, notes);
  return std::string(table.count == 0 ? kMsgNoDevice : kMsgFindDeviceOk);
}

std::unique_ptr<HidDevice> OpenReaderByName(HidBackend& backend, std::string_view name,
                                            int occurrence, IdFilter filter, bool alwaysFilter) {
  const bool later = (occurrence > 1 || alwaysFilter) && filter != nullptr;
  int seen = 0;
  for (const HidDeviceInfo& info : backend.Enumerate()) {
    if (later && !filter(info.vendorId, info.productId)) continue;
    if (NarrowProductString(info.productString) != name) continue;
    auto device = backend.Open(info.path);
    if (!device) continue;
    if (!later || ++seen == occurrence) return device;
  }
  return nullptr;
}

std::unique_ptr<HidDevice> OpenTableRow(HidBackend& backend, const DeviceTable& table, int row) {
  if (row < 0 || row >= table.count) return nullptr;
  const ReaderEntry& entry = table.rows[static_cast<std::size_t>(row)];
  const IdFilter filter = table.NameShared(row) ? table.hidFilter : nullptr;
  if (entry.location.empty()) {
    if (filter == nullptr) return OpenReaderByName(backend, entry.productName);
    return OpenReaderByName(backend, entry.productName, table.Occurrence(row), filter, true);
  }
  for (const HidDeviceInfo& info : backend.Enumerate()) {
    if (info.location != entry.location) continue;
    if (filter != nullptr && !filter(info.vendorId, info.productId)) continue;
    if (NarrowProductString(info.productString) != entry.productName) continue;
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
  result.device = OpenTableRow(backend, table, choice.selectedIndex);
  if (!result.device) {
    result.message = std::string(kMsgOpenFailure);
    return result;
  }
  sleeper.SleepMs(500);
  result.ok = true;
  return result;
}

}  // namespace reader_link
