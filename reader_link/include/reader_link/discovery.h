#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader_link/device_table.h"
#include "reader_link/hid.h"
#include "reader_link/outcome.h"

namespace reader_link {

struct DiscoveryNotes {
  // Device nodes of accepted readers that could not be opened for lack of permission.
  std::vector<std::string> permissionDenied;
};

// Names a device node that exists but was refused, and what fixes it.
std::string PermissionDeniedHint(const std::string& node);

// Appends every present, openable HID device accepted by `filter` as a kind-3 row.
void DiscoverReaders(HidBackend& backend, DeviceTable& table, IdFilter filter,
                     DiscoveryNotes* notes = nullptr);

// What both programs say when they list the readers and open the chosen one.
inline constexpr std::string_view kMsgFindDeviceOk = "Find device successful.";
inline constexpr std::string_view kMsgNoDevice = "Not find any device!";
inline constexpr std::string_view kMsgDeviceInvalid = "Please make sure device is valid!";
inline constexpr std::string_view kMsgOpenFailure = "Open device failure!";

// A refresh's outcome: ok with "Find device successful." when the table lists a reader, else
// not ok with "Not find any device!".
Outcome FoundOutcome(const DeviceTable& table);

// The first present HID device (no id filter) whose narrowed product string equals `name`.
// With occurrence k > 1 (or `alwaysFilter`) the k-th device of that name among those `filter`
// accepts and that open, as discovery listed them: with several identical readers, row k
// opens reader k. A failure is that of the last open that failed (its kind, and the system's
// words: "Permission denied"), or kNoReader with "No such device" when none was there to open.
OpenedDevice OpenReaderByName(HidBackend& backend, std::string_view name, int occurrence = 1,
                              IdFilter filter = nullptr, bool alwaysFilter = false);

// Opens the HID reader of a table row: the device with the row's name at the row's location;
// without a location the k-th device of that name for the k-th row of it. Whenever the name is
// on more than one row, only devices the discovery's id filter accepts count, so a foreign
// device with a reader's name is never taken for one of them.
// Fails as OpenReaderByName does; a row not in the table is kNoReader with no reason.
OpenedDevice OpenTableRow(HidBackend& backend, const DeviceTable& table, int row);

}  // namespace reader_link
