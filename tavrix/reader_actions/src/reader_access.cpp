#include "reader_actions/reader_access.h"

#include <string>
#include <utility>

#include "tavrix_profile/profile.h"

namespace tavrix {

reader_link::Outcome RefreshReaders(reader_link::HidBackend& backend,
                                    reader_link::DeviceTable& table,
                                    reader_link::DiscoveryNotes* notes) {
  table.Clear();
  reader_link::DiscoverReaders(backend, table, kProfile.acceptsIds, notes);
  return reader_link::FoundOutcome(table);
}

OpenedReader OpenChosenReader(reader_link::HidBackend& backend,
                              const reader_link::DeviceTable& table,
                              const reader_link::ReaderChoice& choice,
                              reader_link::Sleeper& sleeper) {
  OpenedReader result;
  // Typed text with no selected row names no table row: treat it as no valid device.
  if (choice.boxText.empty() || choice.selectedIndex < 0 || choice.selectedIndex >= table.count) {
    result.kind = reader_link::FailureKind::kNoReader;
    result.message = std::string(reader_link::kMsgDeviceInvalid);
    return result;
  }
  auto opened = reader_link::OpenTableRow(backend, table, choice.selectedIndex);
  if (!opened) {
    // Why it failed, as the open found: gone, refused, or otherwise.
    result.kind = opened.kind;
    result.message = std::string(reader_link::kMsgOpenFailure);
    result.reason = std::move(opened.reason);
    return result;
  }
  result.device = std::move(opened.device);
  sleeper.SleepMs(500);
  result.ok = true;
  return result;
}

}  // namespace tavrix
