#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "reader_link/device_table.h"

// The History dialog of both programs' windows, without a toolkit: what it lists for the chosen
// reader, and what Copy puts on the clipboard. A view shows `title`, the lines (or the notice
// when there are none) and a Copy and a Close button.
namespace ui_common {

inline constexpr char kHistoryMenuText[] = "History...";
inline constexpr char kHistoryCopyText[] = "Copy";
inline constexpr char kHistoryCloseText[] = "Close";
// The list's accessible name and description, for screen readers.
inline constexpr char kHistoryListName[] = "Actions on this reader";
inline constexpr char kHistoryListDescription[] =
    "Newest first: time, program, action, location, reader, outcome, what was written, time "
    "taken";

inline constexpr char kMsgHistoryNotKept[] =
    "This run keeps no history: a simulated run records only into a file --history names, and "
    "--no-history turns recording off.";
inline constexpr char kMsgHistoryNoReader[] = "Choose a reader to see what was done to it.";
inline constexpr char kMsgHistoryEmpty[] = "Nothing has been recorded for this reader.";

struct HistoryView {
  std::string title;               // "History of NAME at LOCATION"
  std::vector<std::string> lines;  // newest first, each as the history command prints it
  // Why there are no lines (the text above, or the reason the history cannot be read, one
  // line); empty when there are lines.
  std::string notice;
  bool unreadable = false;  // the notice names a history that cannot be read
};

// The rows of the history at `path` (the file the program records into; empty when the run
// keeps none) about the reader `choice` names: the rows with its location, or, for a reader
// the system gives no location, the rows without one that carry its name. The file is never
// made or changed.
HistoryView LoadHistoryView(const std::filesystem::path& path,
                            const reader_link::DeviceTable& table,
                            const reader_link::ReaderChoice& choice);

// The text Copy puts on the clipboard: the lines at the indexes in `selected` (every line when
// it is empty), in the order shown, each ending in a line break. Indexes out of range are left
// out; no lines: empty.
std::string HistoryClipboardText(const HistoryView& view, const std::vector<int>& selected);

}  // namespace ui_common
