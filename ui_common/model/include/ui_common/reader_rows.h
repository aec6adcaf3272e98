#pragma once

#include <string>

#include "reader_link/device_table.h"
#include "ui_common/control_state.h"

namespace ui_common {

// Whether two rows name the same reader: the same kind, name and location.
bool SameReader(const reader_link::ReaderEntry& a, const reader_link::ReaderEntry& b);
// Whether a fresh discovery lists the same readers in the same order.
bool SameList(const reader_link::DeviceTable& before, const reader_link::DeviceTable& after);
// The row to select after the list changed: the reader chosen before, wherever its row is now,
// when it has a location; without one, the same row when it still holds the same reader;
// otherwise row 0; -1 when the list is empty.
int KeptSelection(const reader_link::DeviceTable& before, int selected,
                  const reader_link::DeviceTable& after);

// What a reader list shows for a table row, as UTF-8: its name as the lists show it, and when
// another row has the same name, where it is plugged in beside it, so identical readers can be
// told apart.
std::string RowDisplayText(const reader_link::DeviceTable& table, int row);
// The items of a reader list filled from `table`.
std::vector<std::string> RowDisplayTexts(const reader_link::DeviceTable& table);

// The reader list as an action sees it: text typed over the selection names no table row, and
// a selected row stands for its own name, whatever the list shows beside it.
reader_link::ReaderChoice ChoiceOf(const ControlState& list, const reader_link::DeviceTable& table);

}  // namespace ui_common
