#pragma once

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "cli_common/cli_session.h"
#include "history/database.h"
#include "history/row.h"
#include "history/writer.h"
#include "reader_link/device_table.h"
#include "reader_link/outcome.h"

namespace CLI {
class App;
}

namespace cli_common {

// The history a run records into: none with --no-history, the file --history names, none for
// a simulated or replayed run without it, otherwise the user's own.
std::filesystem::path HistoryPathOf(const GlobalOptions& options);

// The run's writer; a row that cannot be written is named once as "PROGRAM: ..." on standard
// error.
std::unique_ptr<history::Writer> MakeHistoryWriter(const GlobalOptions& options,
                                                   std::string_view program);

// One action on one reader while it runs: the reader as the table lists it, the time it began.
class ActionRow {
 public:
  // `program` is "tavrix-cli 1.8.0": the name and the version apart in the row. When the
  // choice names no listed reader, the location asked for (--reader-port) stands in the row.
  ActionRow(std::string_view program, history::Action action, const reader_link::DeviceTable& table,
            const reader_link::ReaderChoice& choice, std::string_view askedLocation = {});
  history::Row& row() { return row_; }
  // Ends the row with the outcome and the time taken, and writes it.
  void Write(history::Writer& writer, const reader_link::Outcome& outcome);

 private:
  history::Row row_;
  std::chrono::steady_clock::time_point started_;
};

// The history command of both programs: --reader-port, --since, --limit, --failed, --json.
struct HistoryCommand {
  CLI::App* sub = nullptr;
  history::Query query;
  bool json = false;
};
// `command` is kept by the caller: the options are parsed into it.
void AddHistoryCommand(CLI::App& app, HistoryCommand& command);

// Prints the rows, newest first (one line each, or one JSON array), opening no reader.
// Returns the exit code: 1 when the history cannot be read.
int RunHistoryCommand(const HistoryCommand& command, const GlobalOptions& options,
                      std::string_view program, std::ostream& out, std::ostream& err);

}  // namespace cli_common
