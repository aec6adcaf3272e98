#include "ui_common/reader_rows.h"

namespace ui_common {

bool SameReader(const reader_link::ReaderEntry& a, const reader_link::ReaderEntry& b) {
  return a.kind == b.kind && a.productName == b.productName;
}

bool SameList(const reader_link::DeviceTable& before, const reader_link::DeviceTable& after) {
  if (before.count != after.count) return false;
  for (std::size_t i = 0; i < before.count; ++i) {
    if (!SameReader(before.rows[i], after.rows[i])) return false;
  }
  return true;
}

int KeptSelection(const reader_link::DeviceTable& before, int selected,
                  const reader_link::DeviceTable& after) {
  if (after.count == 0) return -1;
  if (selected >= 0 && selected < before.count && selected < after.count &&
      SameReader(before.rows[static_cast<std::size_t>(selected)],
                 after.rows[static_cast<std::size_t>(selected)])) {
    return selected;
  }
  return 0;
}

}  // namespace ui_common
