#include "reader_link/discovery.h"

#include <cerrno>
#include <optional>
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
    if (const auto opened = backend.Open(info.path); !opened) {
      if (notes != nullptr && opened.kind == FailureKind::kAccessDenied) {
        notes->permissionDenied.push_back(info.path);
      }
      continue;
    }
    if (!table.Add(kKindHid, NarrowProductString(info.productString), info.location)) break;
    table.rows[table.count - 1u].vendorId = info.vendorId;
    table.rows[table.count - 1u].productId = info.productId;
    table.rows[table.count - 1u].serialNumber = Utf16ToUtf8(info.serialNumber);
  }
}

namespace {

// Opens `info`'s device; a failure without the system's words names the path instead.
OpenedDevice OpenNaming(HidBackend& backend, const HidDeviceInfo& info) {
  auto opened = backend.Open(info.path);
  if (!opened && opened.reason.empty()) opened.reason = "cannot open " + info.path;
  return opened;
}

// What a search ends with when it opened nothing: the last failure, or that none was there.
OpenedDevice NotOpened(std::optional<OpenedDevice> lastFailure) {
  if (lastFailure) return std::move(*lastFailure);
  return OpenedDevice::NotOpened(FailureKind::kNoReader, ErrnoText(ENODEV));
}

}  // namespace

OpenedDevice OpenReaderByName(HidBackend& backend, std::string_view name, int occurrence,
                              IdFilter filter, bool alwaysFilter) {
  const bool later = (occurrence > 1 || alwaysFilter) && filter != nullptr;
  int seen = 0;
  std::optional<OpenedDevice> lastFailure;
  for (const HidDeviceInfo& info : backend.Enumerate()) {
    if (later && !filter(info.vendorId, info.productId)) continue;
    if (NarrowProductString(info.productString) != name) continue;
    auto opened = OpenNaming(backend, info);
    if (!opened) {
      lastFailure = std::move(opened);
      continue;
    }
    if (!later || ++seen == occurrence) return opened;
  }
  return NotOpened(std::move(lastFailure));
}

OpenedDevice OpenTableRow(HidBackend& backend, const DeviceTable& table, int row) {
  if (row < 0 || row >= table.count) return OpenedDevice::NotOpened(FailureKind::kNoReader, {});
  const ReaderEntry& entry = table.rows[static_cast<std::size_t>(row)];
  const IdFilter filter = table.NameShared(row) ? table.hidFilter : nullptr;
  if (entry.location.empty()) {
    if (filter == nullptr) return OpenReaderByName(backend, entry.productName);
    return OpenReaderByName(backend, entry.productName, table.Occurrence(row), filter, true);
  }
  std::optional<OpenedDevice> lastFailure;
  for (const HidDeviceInfo& info : backend.Enumerate()) {
    if (info.location != entry.location) continue;
    if (filter != nullptr && !filter(info.vendorId, info.productId)) continue;
    if (NarrowProductString(info.productString) != entry.productName) continue;
    auto opened = OpenNaming(backend, info);
    if (opened) return opened;
    lastFailure = std::move(opened);
  }
  return NotOpened(std::move(lastFailure));
}

}  // namespace reader_link
