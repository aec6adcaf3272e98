#pragma once

#include "reader_link/device_table.h"

namespace ui_common {

// Whether two rows name the same reader: today kind and name, the one place a location joins.
bool SameReader(const reader_link::ReaderEntry& a, const reader_link::ReaderEntry& b);
// Whether a fresh discovery lists the same readers in the same order.
bool SameList(const reader_link::DeviceTable& before, const reader_link::DeviceTable& after);
// The row to select after the list changed: the one chosen before when it is still the same
// reader in the same row, otherwise row 0; -1 when the list is empty.
int KeptSelection(const reader_link::DeviceTable& before, int selected,
                  const reader_link::DeviceTable& after);

}  // namespace ui_common
