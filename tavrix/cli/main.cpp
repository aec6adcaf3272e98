/*
 * Turns one command line into one subcommand run and its exit code. Options and subcommands are
 * registered first, then parsed; the history and doctor subcommands are answered on their own, and
 * the rest are looked up in the command list. Option combinations that make no sense are refused
 * before a session is opened, and only then are readers discovered. The command runs on the chosen
 * reader or, with --all, on each row of the table at once, and both ways go through RunRecorded,
 * which writes the history row and handles interrupts.
 */
#include <CLI/CLI.hpp>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_common/action_interrupts.h"
#include "cli_common/fleet_output.h"
#include "cli_common/history_runs.h"
#include "reader_backends/help_format.h"
#include "reader_link/discovery.h"
#include "reader_link/native_text.h"
#include "reader_link/product_string.h"
#include "tavrix_cli.h"
#include "tavrix_profile/profile.h"
#include "tb_version.h"

namespace {

// Used by both the help text and the usage error, so it has to agree with the check in main that
// lets list, watch and --all through.
constexpr std::string_view kJsonCommands = "list, watch, doctor and --all";

// --all: the command on every listed reader at once, each on its own thread and opened as its
// own device, with the same waits as one reader; one line per reader in row order (row, name,
// location, message) and a summary last.
constexpr std::string_view kProgram = "tavrix-cli " TB_VERSION;

// Runs the command on the context's reader; one that changes readers leaves a row in the
// history, whatever its outcome. Under `interrupts` it stops at the reader's next report once
// interrupted, and its row says so.
int RunRecorded(tavrix_cli::Command& command, tavrix_cli::Context& context,
                history::Writer& history, const cli_common::InterruptGuard* interrupts,
                std::string_view askedLocation = {}) {
  // Without an action there is no row to write, and `interrupts` is not consulted.
  if (!command.action) return command.run(context);
  // The row is built and described before the run, so it holds what was asked for even when the
  // command fails; Write adds the outcome afterwards.
  history::ActionRow row(kProgram, *command.action, context.table, context.choice, askedLocation);
  if (command.describe) command.describe(row.row());
  if (interrupts == nullptr) {
    const int code = command.run(context);
    row.Write(history, context.outcome);
    return code;
  }
  // The wrapper stands in for the backend, so the command needs no interrupt checks of its own. It
  // must outlive `stoppable`, which only refers to it.
  const auto stopping = cli_common::StopWhenInterrupted(
      context.backend, [interrupts] { return interrupts->Interrupted(); });
  tavrix_cli::Context stoppable{
      *stopping, context.sleeper, context.table, context.choice, context.out, context.err,
      {},        context.session};
  const int code = command.run(stoppable);
  // The command stored its outcome in `stoppable`, not in the caller's context. It has to be
  // copied back, because RunOnEveryReader reads context.outcome for its result line.
  context.outcome = cli_common::AsInterrupted(stoppable.outcome, interrupts->Interrupted());
  row.Write(history, context.outcome);
  if (context.outcome.kind == reader_link::FailureKind::kInterrupted) {
    context.err << "tavrix-cli: interrupted: the reader may hold only part of what was written\n";
  }
  return code;
}

int RunOnEveryReader(tavrix_cli::Command& command, cli_common::Session& session,
                     reader_link::DeviceTable& table, bool json, history::Writer& history,
                     const cli_common::InterruptGuard* interrupts) {
  if (table.count == 0) {
    const int code = cli_common::EndEarly(std::cout, std::cerr, "tavrix-cli",
                                          reader_link::FoundOutcome(table), json);
    session.ExplainMissingReader(std::cerr, "tavrix-cli", table);
    return code;
  }
  // Sized before the threads start so that each one writes only its own element: with three
  // readers, rows 0 to 2 fill slots 0 to 2. No lock is needed and the order stays that of the
  // table, whichever reader finishes first.
  std::vector<cli_common::FleetResult> results(table.count);
  std::vector<int> rows;
  for (int row = 0; row < table.count; ++row) rows.push_back(row);
  cli_common::ForEveryRowAtOnce(rows, [&](int row) {
    const auto& entry = table.rows[static_cast<std::size_t>(row)];
    auto channel = session.ForRow(row);
    std::ostringstream out;
    // Both streams are private to the row, so parallel commands cannot mix their text. What lands
    // in `out` is not printed; the reader's line is built from the outcome instead.
    std::ostringstream err;
    tavrix_cli::Context context{channel->backend(),
                                channel->sleeper(),
                                table,
                                {entry.productName, row},
                                out,
                                err,
                                {},
                                nullptr};
    // The returned code is dropped: the overall exit code comes from PrintFleetResults, which gets
    // the outcomes.
    RunRecorded(command, context, history, interrupts);
    cli_common::FleetResult& result = results[static_cast<std::size_t>(row)];
    result = {row,
              reader_link::ShownReaderName(entry.kind, entry.productName),
              entry.location,
              context.outcome.ok,
              context.outcome.message,
              true};
    // What a command says on standard error stays whole, one reader after another.
    if (!err.str().empty()) {
      // Static, so that all the threads share one mutex; a plain local would give each thread its
      // own and lock nothing out.
      static std::mutex errMutex;
      std::lock_guard lock(errMutex);
      std::cerr << err.str();
    }
  });
  return cli_common::PrintFleetResults(std::cout, results, json);
}

}  // namespace

int tavrix_cli::Context::Finish(reader_link::Outcome result) {
  // Stored before printing, since RunRecorded and the --all run read the outcome from the context
  // once the command has returned.
  outcome = std::move(result);
  const int code = cli_common::Finish(out, outcome);
  cli_common::PrintReason(err, "tavrix-cli", outcome);
  return code;
}

int main(int rawArgc, char** rawArgv) {
  reader_link::Utf8Arguments arguments(rawArgc, rawArgv);
  const int argc = arguments.argc();
  char** argv = arguments.argv();
  cli_common::KeepRunningWhenOutputCloses();
  cli_common::UseEnvironmentLocale();
  CLI::App app{"Tavrix command line: configure a keyboard-wedge card reader"};
  // Exactly one subcommand is required, so at most one entry of `commands` can be parsed in the
  // loop below.
  app.require_subcommand(1);
  app.set_version_flag("--version", "tavrix-cli " TB_VERSION);
  cli_common::GlobalOptions options;
  cli_common::AddGlobalOptions(app, options);
  cli_common::DescribeJson(app, kJsonCommands);
  cli_common::RememberCommandLine(options, "tavrix-cli " TB_VERSION, argc, argv);
  bool all = false;
  auto* allFlag = app.add_flag("--all", all, "Run set, load or interval on every listed reader")
                      ->group(reader_backends::kHelpReaderChoice);
  // CLI11 looks these names up at once and throws if one is missing, so AddGlobalOptions has to
  // come first.
  allFlag->excludes("--reader")->excludes("--reader-index")->excludes("--reader-port");

  std::vector<tavrix_cli::Command> commands;
  tavrix_cli::RegisterBasicCommands(app, commands);
  tavrix_cli::RegisterSetCommand(app, commands);
  tavrix_cli::RegisterScriptCommands(app, commands);
  // Takes options.json by reference, so `options` must stay in place until the command has run.
  tavrix_cli::RegisterWatchCommand(app, commands, options.json);
  bool doctorJson = false;
  auto* doctor = app.add_subcommand(
      "doctor", "Check why a reader is not listed or does not work, and say what fixes it");
  doctor->add_flag("--json", doctorJson, "Print the checks as a JSON array");
  doctor->footer("Example: tavrix-cli doctor --json");
  app.footer(
      "Examples:\n"
      "  tavrix-cli --simulate list\n"
      "  tavrix-cli --reader-port usb-0000:00:14.0-2 set --format decimal\n"
      "Each command's --help lists its options; see also tavrix-cli(1).");
  cli_common::HistoryCommand history;
  cli_common::AddHistoryCommand(app, history);

  // A negative value means that parsing succeeded and the run goes on; zero or more is the exit
  // code to end with.
  if (const int code = cli_common::ParseOrExit(app, argc, argv); code >= 0) return code;

  if (history.sub->parsed()) {
    if (all) {
      return cli_common::UsageError("tavrix-cli", "--all is for set, load and interval",
                                    options.json || history.json);
    }
    return cli_common::RunHistoryCommand(history, options, "tavrix-cli", std::cout, std::cerr);
  }

  if (doctor->parsed()) {
    // The flag counts on either side of the subcommand: `--json doctor` and `doctor --json` give
    // the same result.
    options.json = options.json || doctorJson;
    if (all) {
      return cli_common::UsageError("tavrix-cli", "--all is for set, load and interval",
                                    options.json);
    }
    cli_common::Session session(options, std::cerr);
    return cli_common::RunDoctor(session, tavrix::kProfile, std::nullopt, options.json, std::cout);
  }

  for (auto& command : commands) {
    if (!command.sub->parsed()) continue;
    const bool json = options.json;
    // `--json send` stops here, while `--json --all set` passes. `--json --all send` also passes,
    // and is then refused by the forEveryReader check below.
    if (json && !all && command.sub->get_name() != "list" && command.sub->get_name() != "watch") {
      return cli_common::UsageError("tavrix-cli", cli_common::JsonIsFor(kJsonCommands), json);
    }
    if (const auto* card = app.get_option_no_throw("--sim-card");
        card != nullptr && card->count() > 0 && command.sub->get_name() != "watch") {
      return cli_common::UsageError("tavrix-cli", "--sim-card is for watch", json);
    }
    if (all && !command.forEveryReader) {
      return cli_common::UsageError("tavrix-cli", "--all is for set, load and interval", json);
    }
    // Gives null instead of throwing for a subcommand that has no --save, such as load.
    const auto* save = command.sub->get_option_no_throw("--save");
    const bool saving = save != nullptr && save->count() > 0;
    if (all && saving) {
      return cli_common::UsageError("tavrix-cli", "--all writes into readers; --save writes a file",
                                    json);
    }
    if (saving && (!options.recordPath.empty() || !options.replayPath.empty())) {
      return cli_common::UsageError(
          "tavrix-cli",
          "--record and --replay are for commands that talk to a reader; set --save writes a file",
          json);
    }
    // Comes before the history writer, the session and discovery, so `set --save` works with no
    // reader attached and leaves no history row. Without --save, set returns nullopt here and
    // carries on to a reader.
    if (command.runWithoutReader) {
      if (const auto code = command.runWithoutReader(std::cout)) return *code;
    }
    const auto recorder = cli_common::MakeHistoryWriter(options, "tavrix-cli");
    cli_common::Session session(options, std::cerr);
    reader_link::DeviceTable table;
    reader_link::DiscoveryNotes notes;
    tavrix::RefreshReaders(session.backend(), table, &notes);
    // JSON output stays JSON: the hints go to standard error only.
    std::ostringstream jsonHints;
    cli_common::ReportPermissionDenied("tavrix-cli", notes, options.json ? jsonHints : std::cout,
                                       std::cerr);
    // An action that changes readers ends between two reports when interrupted and leaves its
    // row; the terminal's interrupt ends any other command at once, as it always did.
    std::optional<cli_common::InterruptGuard> interrupts;
    // Created after discovery, and only for commands with an action. The pointer below stays null
    // for the others, which sends RunRecorded down its plain path.
    if (command.action) interrupts.emplace();
    const cli_common::InterruptGuard* guard = interrupts ? &*interrupts : nullptr;
    if (all) {
      // From here on each return passes its code through session.End; a new exit path should do
      // the same.
      return session.End(RunOnEveryReader(command, session, table, options.json, *recorder, guard));
    }
    // The command's own run prints the text table, so the JSON form is produced here instead.
    // Skipping RunRecorded loses nothing, as list has no action.
    if (options.json && command.sub->get_name() == "list") {
      return session.End(cli_common::PrintReaderListJson(std::cout, table));
    }
    tavrix_cli::Context context{session.backend(), session.sleeper(), table, session.Choose(table),
                                std::cout,         std::cerr,         {},    &session};
    // The port the user typed goes along separately from the reader chosen in the context, so the
    // history row receives both.
    const int code = RunRecorded(command, context, *recorder, guard, options.readerPort);
    // list shows the readers itself.
    if (code != cli_common::kExitSuccess && command.sub->get_name() != "list") {
      session.ExplainMissingReader(std::cerr, "tavrix-cli", table);
    }
    return session.End(code);
  }
  // Reached only if no registered command was parsed.
  return cli_common::kExitUsage;
}
