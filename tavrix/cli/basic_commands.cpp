/*
 * Registers two subcommands, one that prints the reader table and one that sends a raw command, by
 * adding each to the CLI11 app and pushing a matching entry onto `commands`. Nothing touches a
 * reader here: the lambdas run after parsing, when the caller hands them a context.
 */
#include <CLI/CLI.hpp>
#include <ostream>

#include "reader_actions/test_command.h"
#include "script_files/action_rows.h"
#include "tavrix_cli.h"

namespace tavrix_cli {

void RegisterBasicCommands(CLI::App& app, std::vector<Command>& commands) {
  auto* list = app.add_subcommand("list", "List the attached readers (kind<TAB>name<TAB>location)");
  list->footer("Example: tavrix-cli --simulate --sim-readers 2 list");
  // With no action set, running this leaves no history row, and the false makes `--all list` a
  // usage error.
  commands.push_back({list, [](Context& c) { return cli_common::PrintReaderList(c.out, c.table); },
                      nullptr, false, std::nullopt, nullptr});

  auto* send = app.add_subcommand("send", "Send one raw command and show the response");
  send->footer("Example: tavrix-cli --simulate --trace send \"E1\"");
  // CLI11 writes into this string during parsing, after this function has returned, so the lambdas
  // share ownership to keep it alive.
  auto text = std::make_shared<std::string>();
  send->add_option("TEXT", *text, "Command code and data as hex text, e.g. \"E0 03\"")->required();
  commands.push_back({send,
                      [text](Context& c) {
                        const auto result = tavrix::SendTestCommand(c.Access(), *text);
                        // Printed before Finish, so the outcome's message stays the last line.
                        if (result.responseText) c.out << *result.responseText << '\n';
                        return c.Finish(result);
                      },
                      nullptr, false, std::nullopt, nullptr});
  // The command is the user's own: it may change the reader.
  commands.back().action = history::Action::kTestCommand;
  commands.back().describe = [text](history::Row& row) { tavrix::DescribeTestCommand(row, *text); };
}

}  // namespace tavrix_cli
