#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "tavrix_cli.h"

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

  std::vector<tavrix_cli::Command> commands;
  tavrix_cli::RegisterBasicCommands(app, commands);
  tavrix_cli::RegisterSetCommand(app, commands);
  tavrix_cli::RegisterScriptCommands(app, commands);

  if (const int code = cli_common::ParseOrExit(app, argc, argv); code >= 0) return code;

  for (auto& command : commands) {
    if (!command.sub->parsed()) continue;
    cli_common::Session session(options, std::cerr);
    reader_link::DeviceTable table;
    reader_link::DiscoveryNotes notes;
    reader_link::RefreshReaders(session.backend(), table, &notes);
    cli_common::ReportPermissionDenied("tavrix-cli", notes, std::cout, std::cerr);
    tavrix_cli::Context context{session, table, session.Choose(table), std::cout, std::cerr};
    return command.run(context);
  }
  return cli_common::kExitUsage;
}
