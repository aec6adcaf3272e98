#include "ui_common/history_view.h"

#include <algorithm>

#include "history/action_row.h"
#include "history/database.h"
#include "history/row_text.h"
#include "reader_link/shown_text.h"

namespace ui_common {

HistoryView LoadHistoryView(const std::filesystem::path& path,
                            const reader_link::DeviceTable& table,
                            const reader_link::ReaderChoice& choice) {
  HistoryView view;
  // The reader as an action on it would name it in its row.
  history::Row reader;
  history::DescribeReader(reader, table, choice);
  view.title = "History";
  if (!reader.readerName.empty()) view.title += " of " + reader.readerName;
  if (!reader.readerLocation.empty()) view.title += " at " + reader.readerLocation;
  view.title = reader_link::EscapeForTerminal(view.title);
  if (path.empty()) {
    view.notice = kMsgHistoryNotKept;
    return view;
  }
  if (reader.readerName.empty() && reader.readerLocation.empty()) {
    view.notice = kMsgHistoryNoReader;
    return view;
  }
  history::Query query;
  // Without a location the query would take every reader's rows; the name sorts them below.
  query.readerLocation = reader.readerLocation;
  std::vector<history::Row> rows;
  const reader_link::Outcome read = history::ReadRows(path, query, rows);
  if (!read.ok) {
    view.unreadable = true;
    view.notice = reader_link::EscapeForTerminal(read.message + ": " + read.reason);
    return view;
  }
  for (const auto& row : rows) {
    if (reader.readerLocation.empty() &&
        (!row.readerLocation.empty() || row.readerName != reader.readerName)) {
      continue;
    }
    view.lines.push_back(history::RowLine(row));
  }
  if (view.lines.empty()) view.notice = kMsgHistoryEmpty;
  return view;
}

std::string HistoryClipboardText(const HistoryView& view, const std::vector<int>& selected) {
  std::vector<int> chosen;
  for (const int index : selected) {
    if (index >= 0 && static_cast<std::size_t>(index) < view.lines.size()) chosen.push_back(index);
  }
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  if (selected.empty()) {
    for (std::size_t i = 0; i < view.lines.size(); ++i) chosen.push_back(static_cast<int>(i));
  }
  std::string text;
  for (const int index : chosen) text += view.lines[static_cast<std::size_t>(index)] + '\n';
  return text;
}

}  // namespace ui_common
