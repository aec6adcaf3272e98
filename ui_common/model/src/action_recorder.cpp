#include "ui_common/action_recorder.h"

#include "reader_link/shown_text.h"

namespace ui_common {

ActionRecorder::ActionRecorder(std::filesystem::path path, std::string program,
                               history::RowClock clock)
    : path_(std::move(path)),
      program_(std::move(program)),
      clock_(std::move(clock)),
      writer_(path_, [this](const std::string& text) { warning_ = text; }) {}

history::ActionRow ActionRecorder::Begin(history::Action action,
                                         const reader_link::DeviceTable& table,
                                         const reader_link::ReaderChoice& choice) const {
  return history::ActionRow(program_, action, table, choice, {}, clock_);
}

std::string ActionRecorder::Finish(history::ActionRow& row, const reader_link::Outcome& outcome,
                                   std::string_view status) {
  row.Write(writer_, outcome);
  std::string warning;
  warning.swap(warning_);
  return StatusWithWarning(status, warning);
}

std::string StatusWithWarning(std::string_view status, std::string_view warning) {
  if (warning.empty()) return std::string(status);
  // The path and the system's words are outside text: the status line stays one line.
  const std::string shown = reader_link::EscapeForTerminal(warning);
  if (status.empty()) return shown;
  return std::string(status) + " - " + shown;
}

}  // namespace ui_common
