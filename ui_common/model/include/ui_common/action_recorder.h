#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "history/action_row.h"
#include "history/writer.h"
#include "reader_link/device_table.h"
#include "reader_link/outcome.h"

namespace ui_common {

// Where a window's actions on readers are recorded: each action that changes a reader begins a
// row when it starts and writes it when it ends, whatever the outcome. A row that cannot be
// written is named once, in the status line after the action's own message; nothing else
// changes.
class ActionRecorder {
 public:
  // `path` empty: nothing is recorded (history::RecordingPath decides). `program` is
  // "tavrix 1.8.0": the name and the version apart in the row.
  ActionRecorder(std::filesystem::path path, std::string program, history::RowClock clock = {});

  // The history the window records into, which its History dialog shows; empty: none.
  const std::filesystem::path& path() const { return path_; }

  history::ActionRow Begin(history::Action action, const reader_link::DeviceTable& table,
                           const reader_link::ReaderChoice& choice) const;
  // Ends the row with the outcome and writes it. Returns what the status line shows: the
  // action's `status`, followed the first time a row cannot be written by why.
  std::string Finish(history::ActionRow& row, const reader_link::Outcome& outcome,
                     std::string_view status);

 private:
  std::filesystem::path path_;
  std::string program_;
  history::RowClock clock_;
  std::string warning_;  // set by the writer, taken by Finish
  history::Writer writer_;
};

// The status line with the history's warning after the action's message.
std::string StatusWithWarning(std::string_view status, std::string_view warning);

}  // namespace ui_common
