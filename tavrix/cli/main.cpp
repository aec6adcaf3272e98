#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <sstream>
#include <string>

#include "tavrix_cli.h"

namespace {

// The last line a command printed: its status message.
std::string LastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const auto pos = t.rfind('\n');
  return pos == std::string::npos ? t : t.substr(pos + 1);
}

// --all: the command on every listed reader in turn, each opened as its own device; one line
// per reader (row, name, message) and a summary last.
int RunOnEveryReader(tavrix_cli::Command& command, cli_common::Session& session,
                     reader_link::DeviceTable& table) {
  if (table.count == 0) {
    return cli_common::Finish(std::cout, reader_link::kMsgNoDevice, reader_link::kMsgFindDeviceOk);
  }
  int failed = 0;
  for (int row = 0; row < table.count; ++row) {
    const std::string& name = table.rows[static_cast<std::size_t>(row)].productName;
    std::ostringstream out;
    tavrix_cli::Context context{session, table, {name, row}, out, std::cerr};
    const int code = command.run(context);
    if (code != cli_common::kExitSuccess) ++failed;
    std::cout << row << '\t' << name << '\t' << LastLine(out.str()) << '\n';
  }
  std::cout << int{table.count} << " readers: " << table.count - failed << " succeeded, " << failed
            << " failed\n";
  std::cout.flush();
  return failed == 0 ? cli_common::kExitSuccess : cli_common::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // Output nobody reads any more must not end an action half-way: it is dropped, and the
  // exit code still tells the outcome.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  cli_common::UseEnvironmentLocale();
  CLI::App app{"Tavrix command line: configure a keyboard-wedge card reader"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "tavrix-cli 1.8");
  cli_common::GlobalOptions options;
  cli_common::AddGlobalOptions(app, options);
  bool all = false;
  auto* allFlag = app.add_flag("--all", all, "Run set, load or interval on every listed reader");
  allFlag->excludes("--reader")->excludes("--reader-index")->excludes("--reader-port");

  std::vector<tavrix_cli::Command> commands;
  tavrix_cli::RegisterBasicCommands(app, commands);
  tavrix_cli::RegisterSetCommand(app, commands);
  tavrix_cli::RegisterScriptCommands(app, commands);

  if (const int code = cli_common::ParseOrExit(app, argc, argv); code >= 0) return code;

  for (auto& command : commands) {
    if (!command.sub->parsed()) continue;
    if (all && !command.forEveryReader) {
      std::cerr << "tavrix-cli: --all is for set, load and interval\n";
      return cli_common::kExitUsage;
    }
    if (const auto* save = command.sub->get_option_no_throw("--save");
        all && save != nullptr && save->count() > 0) {
      std::cerr << "tavrix-cli: --all writes into readers; --save writes a file\n";
      return cli_common::kExitUsage;
    }
    if (command.runWithoutReader) {
      if (const auto code = command.runWithoutReader(std::cout)) return *code;
    }
    cli_common::Session session(options, std::cerr);
    reader_link::DeviceTable table;
    reader_link::DiscoveryNotes notes;
    reader_link::RefreshReaders(session.backend(), table, &notes);
    cli_common::ReportPermissionDenied("tavrix-cli", notes, std::cout, std::cerr);
    if (all) return RunOnEveryReader(command, session, table);
    tavrix_cli::Context context{session, table, session.Choose(table), std::cout, std::cerr};
    return command.run(context);
  }
  return cli_common::kExitUsage;
}
