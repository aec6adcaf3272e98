#include "ui_common/reader_rows.h"

#include "reader_link/product_string.h"

namespace ui_common {

bool SameReader(const reader_link::ReaderEntry& a, const reader_link::ReaderEntry& b) {
  return a.kind == b.kind && a.productName == b.productName && a.location == b.location;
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
  if (selected < 0 || selected >= before.count) return 0;
  // A reader with a location is found wherever its row has moved to.
  const auto& chosen = before.rows[static_cast<std::size_t>(selected)];
  if (!chosen.location.empty()) {
    for (int row = 0; row < after.count; ++row) {
      if (SameReader(chosen, after.rows[static_cast<std::size_t>(row)])) return row;
    }
    return 0;
  }
  if (selected < after.count &&
      SameReader(chosen, after.rows[static_cast<std::size_t>(selected)])) {
    return selected;
  }
  return 0;
}

std::string RowDisplayText(const reader_link::DeviceTable& table, int row) {
  const auto& entry = table.rows[static_cast<std::size_t>(row)];
  std::string shown = reader_link::ShownReaderName(entry.kind, entry.productName);
  if (entry.location.empty() || !table.NameShared(row)) return shown;
  return shown + " (" + entry.location + ")";
}

std::vector<std::string> RowDisplayTexts(const reader_link::DeviceTable& table) {
  std::vector<std::string> texts;
  for (int i = 0; i < table.count; ++i) texts.push_back(RowDisplayText(table, i));
  return texts;
}

reader_link::ReaderChoice ChoiceOf(const ControlState& list,
                                   const reader_link::DeviceTable& table) {
  reader_link::ReaderChoice choice;
  choice.boxText = list.text;
  const int index = list.selected;
  choice.selectedIndex = index >= 0 && index < static_cast<int>(list.items.size()) &&
                                 list.items[static_cast<std::size_t>(index)] == list.text
                             ? index
                             : -1;
  if (choice.selectedIndex >= 0 && choice.selectedIndex < table.count) {
    choice.boxText = table.rows[static_cast<std::size_t>(choice.selectedIndex)].productName;
  }
  return choice;
}

}  // namespace ui_common
