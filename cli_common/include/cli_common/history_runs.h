#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "cli_common/cli_session.h"
#include "history/action_row.h"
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
