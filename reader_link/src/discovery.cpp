#include "reader_link/discovery.h"

#include <cerrno>
#include <utility>

#include "reader_link/product_string.h"

namespace reader_link {

Outcome FoundOutcome(const DeviceTable& table) {
  return table.count == 0 ? Outcome::Failure(FailureKind::kNoReader, kMsgNoDevice)
                          : Outcome::Success(kMsgFindDeviceOk);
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

namespace {

// Opens `info`'s device; on failure notes the system's reason, when asked for.
std::unique_ptr<HidDevice> OpenNoting(HidBackend& backend, const HidDeviceInfo& info,
                                      std::string* reason) {
  auto device = backend.Open(info.path);
  if (!device && reason != nullptr) {
    *reason = backend.LastError();
    if (reason->empty()) *reason = "cannot open " + info.path;
  }
  return device;
}

// What a search that found no device to open at all says.
void NoteNotPresent(std::string* reason) {
  if (reason != nullptr && reason->empty()) *reason = ErrnoText(ENODEV);
}

}  // namespace

std::unique_ptr<HidDevice> OpenReaderByName(HidBackend& backend, std::string_view name,
                                            int occurrence, IdFilter filter, bool alwaysFilter,
                                            std::string* reason) {
  if (reason != nullptr) reason->clear();
  const bool later = (occurrence > 1 || alwaysFilter) && filter != nullptr;
  int seen = 0;
  for (const HidDeviceInfo& info : backend.Enumerate()) {
    if (later && !filter(info.vendorId, info.productId)) continue;
    if (NarrowProductString(info.productString) != name) continue;
    auto device = OpenNoting(backend, info, reason);
    if (!device) continue;
    if (!later || ++seen == occurrence) {
      if (reason != nullptr) reason->clear();
      return device;
    }
  }
  NoteNotPresent(reason);
  return nullptr;
}

std::unique_ptr<HidDevice> OpenTableRow(HidBackend& backend, const DeviceTable& table, int row,
                                        std::string* reason) {
  if (reason != nullptr) reason->clear();
  if (row < 0 || row >= table.count) return nullptr;
  const ReaderEntry& entry = table.rows[static_cast<std::size_t>(row)];
  const IdFilter filter = table.NameShared(row) ? table.hidFilter : nullptr;
  if (entry.location.empty()) {
    if (filter == nullptr) {
      return OpenReaderByName(backend, entry.productName, 1, nullptr, false, reason);
    }
    return OpenReaderByName(backend, entry.productName, table.Occurrence(row), filter, true,
                            reason);
  }
  for (const HidDeviceInfo& info : backend.Enumerate()) {
    if (info.location != entry.location) continue;
    if (filter != nullptr && !filter(info.vendorId, info.productId)) continue;
    if (NarrowProductString(info.productString) != entry.productName) continue;
    if (auto device = OpenNoting(backend, info, reason)) {
      if (reason != nullptr) reason->clear();
      return device;
    }
  }
  NoteNotPresent(reason);
  return nullptr;
}

}  // namespace reader_link
