/*
 * Registers the subcommands that load a script file into a slot and that write the key interval.
 * Each keeps its option values in shared storage that CLI11 fills during parsing and that both its
 * lambdas read later: one does the work through the context's reader access, the other describes
 * it for the history. Both can run under --all and both carry an action, so their runs are
 * recorded.
 */
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "reader_actions/key_interval.h"
#include "script_files/action_rows.h"
#include "script_files/script_load.h"
#include "script_files/script_reader.h"
#include "tavrix_cli.h"

namespace tavrix_cli {

using tavrix::IntervalAsLeftInTheBox;

void RegisterScriptCommands(CLI::App& app, std::vector<Command>& commands) {
  struct LoadOptions {
    std::string file;
    int slot = 1;
    // Held as text, because IntervalAsLeftInTheBox takes the typed form and the history row is
    // given that same text.
    std::string interval = "16";
  };
  // The options outlive this function through the copies of the pointer in the lambdas, while
  // CLI11 itself only refers to the members.
  auto load = std::make_shared<LoadOptions>();
  auto* loadCmd = app.add_subcommand("load", "Load a script file (*.cfg) into the reader");
  loadCmd->footer("Example: tavrix-cli load site.cfg --interval 20");
  cli_common::RequireInputFile(
      loadCmd->add_option("FILE", load->file, "Script file to load")->required());
  loadCmd->add_option("--slot", load->slot, "Script slot: 1 (first) or 2 (second)")
      ->type_name("1|2")
      ->check(CLI::IsMember({1, 2}))
      ->capture_default_str();
  loadCmd->add_option("--interval", load->interval, "Key interval in units of 100 us (1-255)")
      ->capture_default_str();
  commands.push_back({loadCmd,
                      [load](Context& c) {
                        tavrix::ScriptText script;
                        // Users count slots from 1 and LoadScriptSlot from 0, so `--slot 2`
                        // becomes 1. The IsMember check above keeps the result at 0 or 1. The
                        // history description gets the user's number unchanged.
                        return c.Finish(tavrix::LoadScriptSlot(
                            load->slot - 1, load->file, IntervalAsLeftInTheBox(load->interval),
                            c.Access(), script));
                      },
                      nullptr, true, std::nullopt, nullptr});
  commands.back().action = history::Action::kScriptLoad;
  commands.back().describe = [load](history::Row& row) {
    tavrix::DescribeScriptLoad(row, load->slot, load->file, load->interval);
  };

  auto interval = std::make_shared<std::string>();
  auto* intervalCmd =
      app.add_subcommand("interval", "Write the key interval, keeping the reader's script slot");
  intervalCmd->footer("Example: tavrix-cli --reader-port usb-0000:00:14.0-2 interval 20");
  intervalCmd->add_option("TEXT", *interval, "Key interval in units of 100 us, e.g. 16")
      ->required();
  commands.push_back({intervalCmd,
                      [interval](Context& c) {
                        return c.Finish(
                            tavrix::SetKeyInterval(c.Access(), IntervalAsLeftInTheBox(*interval)));
                      },
                      nullptr, true, std::nullopt, nullptr});
  // back() is the entry just pushed, so these assignments must stay ahead of any further
  // push_back.
  commands.back().action = history::Action::kKeyInterval;
  commands.back().describe = [interval](history::Row& row) {
    tavrix::DescribeKeyInterval(row, *interval);
  };
}

}  // namespace tavrix_cli
