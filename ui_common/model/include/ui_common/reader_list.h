#pragma once

#include <functional>
#include <optional>
#include <string>

#include "reader_link/device_table.h"
#include "reader_link/discovery.h"
#include "reader_link/outcome.h"
#include "ui_common/control_state.h"

namespace ui_common {

// A window's reader list and the table behind it, filled the same way in both windows from
// the program's own discovery.
using DiscoverReaders =
    std::function<reader_link::Outcome(reader_link::DeviceTable&, reader_link::DiscoveryNotes*)>;

// Refresh: the list is emptied while `discover` runs, then filled with the first reader
// chosen. The status line keeps its one message (the outcome returned); why a present reader
// is missing goes to `note`, the terminal the program was started from.
reader_link::Outcome RefreshReaderList(ControlStates& controls, int listId,
                                       reader_link::DeviceTable& table,
                                       const DiscoverReaders& discover,
                                       const std::function<void(const std::string&)>& note);

// A reader was plugged in or out: nothing when the same readers are listed (the list, its
// choice and the status line stay as they are); otherwise the list shows the fresh table with
// the reader chosen before kept chosen, and the outcome is the status line's.
std::optional<reader_link::Outcome> FollowReaderPlugs(ControlStates& controls, int listId,
                                                      reader_link::DeviceTable& table,
                                                      const DiscoverReaders& discover);

}  // namespace ui_common
