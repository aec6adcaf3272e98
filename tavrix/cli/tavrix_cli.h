#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <vector>

#include "cli_common/cli_session.h"
#include "history/row.h"
#include "reader_actions/reader_access.h"
#include "reader_link/outcome.h"

namespace CLI {
class App;
}

namespace tavrix_cli {

// What every subcommand gets after the discovery that opens each run.
struct Context {
  reader_link::HidBackend& backend;
  reader_link::Sleeper& sleeper;
  reader_link::DeviceTable& table;
  reader_link::ReaderChoice choice;
  std::ostream& out;
  std::ostream& err;

  tavrix::ReaderAccess Access() { return {backend, table, choice, sleeper}; }
  // Prints the outcome's message as the last line, keeps the outcome for an every-reader run
  // and returns the exit code.
  int Finish(reader_link::Outcome result);
  reader_link::Outcome outcome = {};       // the command's, once it has finished
  cli_common::Session* session = nullptr;  // the run's devices; null on a row of --all
};

struct Command {
  CLI::App* sub = nullptr;
  std::function<int(Context&)> run;  // returns the exit code
  // Runs instead when it gives an exit code: the command needs no reader this time.
  std::function<std::optional<int>(std::ostream& out)> runWithoutReader;
  // --all may run it on every listed reader.
  bool forEveryReader = false;
  // What it changes in a reader, for the history; none for a command that changes nothing.
  std::optional<history::Action> action;
  // Fills in what the command writes into the reader.
  std::function<void(history::Row&)> describe;
};

// Each file registers its subcommands; the runs happen after parsing.
void RegisterBasicCommands(CLI::App& app, std::vector<Command>& commands);   // list, send
void RegisterSetCommand(CLI::App& app, std::vector<Command>& commands);      // set
void RegisterScriptCommands(CLI::App& app, std::vector<Command>& commands);  // load, interval
// watch; its --json is the program's --json, so discovery's hints stay off standard output.
void RegisterWatchCommand(CLI::App& app, std::vector<Command>& commands, bool& json);

}  // namespace tavrix_cli
