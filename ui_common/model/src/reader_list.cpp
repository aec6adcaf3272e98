#include "ui_common/reader_list.h"

#include <utility>
#include <vector>

#include "reader_link/shown_text.h"
#include "ui_common/reader_rows.h"

namespace ui_common {
namespace {

void FillList(ControlStates& controls, int listId, const reader_link::DeviceTable& table, int row) {
  // Identical readers show where each is plugged in; the action still uses the row.
  std::vector<std::string> names = RowDisplayTexts(table);
  std::string text = row >= 0 ? names[static_cast<std::size_t>(row)] : std::string();
  controls.SetItems(listId, std::move(names), row, std::move(text));
}

}  // namespace

reader_link::Outcome RefreshReaderList(ControlStates& controls, int listId,
                                       reader_link::DeviceTable& table,
                                       const DiscoverReaders& discover,
                                       const std::function<void(const std::string&)>& note) {
  controls.SetItems(listId, {}, -1, "");
  reader_link::DiscoveryNotes notes;
  reader_link::Outcome refreshed = discover(table, &notes);
  for (const std::string& node : notes.permissionDenied) {
    note(reader_link::PermissionDeniedHint(node));
  }
  FillList(controls, listId, table, table.count > 0 ? 0 : -1);
  return refreshed;
}

std::optional<reader_link::Outcome> FollowReaderPlugs(ControlStates& controls, int listId,
                                                      reader_link::DeviceTable& table,
                                                      const DiscoverReaders& discover) {
  reader_link::DeviceTable fresh;
  reader_link::Outcome refreshed = discover(fresh, nullptr);
  if (SameList(table, fresh)) return std::nullopt;
  const int selected = ChoiceOf(controls.Get(listId), table).selectedIndex;
  const int row = KeptSelection(table, selected, fresh);
  table = fresh;
  FillList(controls, listId, table, row);
  return refreshed;
}

}  // namespace ui_common
