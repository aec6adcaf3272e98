/*
 * Links the command line to the stored history of actions. One part picks the path and makes the
 * writer for runs that record; the other adds the history command and prints the stored rows, as
 * text lines or as one JSON array. The command reads without opening a reader, and its own
 * location and JSON options are combined with the global ones of the same names.
 */
#include "cli_common/history_runs.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "history/row_text.h"
#include "reader_link/shown_text.h"

namespace cli_common {

namespace {

// Each row gets the same keys in the same order. A missing optional value becomes null instead of
// being left out, and failure_kind is null for a success whatever the row holds.
nlohmann::ordered_json RowJson(const history::Row& row) {
  const auto optionalHex = [](const std::optional<std::uint16_t>& id) {
    // Both branches are spelled as JSON values because the conditional operator needs one common
    // type.
    return id ? nlohmann::ordered_json(history::IdHex(*id)) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json object = {
      {"time", row.time},
      {"program", row.program},
      {"version", row.version},
      {"action", std::string(history::ActionName(row.action))},
      {"reader_name", row.readerName},
      {"reader_location", row.readerLocation},
      {"vendor_id", optionalHex(row.vendorId)},
      {"product_id", optionalHex(row.productId)},
      {"serial_number", row.serialNumber},
      {"set_options", row.setOptions},
      {"script_path", row.scriptPath},
      {"script_sha256", row.scriptSha256},
      {"script_slot", row.scriptSlot ? nlohmann::ordered_json(*row.scriptSlot) : nullptr},
      {"interval", row.interval},
      {"command", row.command},
      {"image_size", row.imageSize ? nlohmann::ordered_json(*row.imageSize) : nullptr},
      {"image_sha256", row.imageSha256},
      {"signature_state", row.signatureState},
      {"ok", row.ok},
      {"failure_kind",
       row.ok ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(row.failureKind)},
      {"message", row.message},
      {"duration_ms", row.durationMs},
  };
  return object;
}

}  // namespace

// The path for writing. RunHistoryCommand asks for the reading path instead, from the same choice.
std::filesystem::path HistoryPathOf(const GlobalOptions& options) {
  return history::RecordingPath(reader_backends::RecordingChoiceOf(options));
}

std::unique_ptr<history::Writer> MakeHistoryWriter(const GlobalOptions& options,
                                                   std::string_view program) {
  // The callback keeps its own copy of the program name: the writer can outlive the text behind
  // the string_view and report a problem much later.
  return std::make_unique<history::Writer>(
      HistoryPathOf(options), [name = std::string(program)](const std::string& text) {
        std::cerr << name << ": " << reader_link::EscapeForTerminal(text) << '\n';
      });
}

// The options write straight into command, which must therefore stay alive until parsing is over.
void AddHistoryCommand(CLI::App& app, HistoryCommand& command) {
  command.sub = app.add_subcommand(
      "history", "Show the actions that changed readers, newest first (no reader is opened)");
  // An empty location is refused here because RunHistoryCommand takes an empty one to mean that
  // none was given.
  command.sub
      ->add_option("--reader-port", command.query.readerLocation,
                   "Only the reader plugged in at LOCATION")
      ->check(CLI::Validator(
          [](std::string& text) { return text.empty() ? "an empty LOCATION" : std::string(); },
          "LOCATION"));
  command.sub
      ->add_option("--since", command.query.since,
                   "Only actions since DATE (UTC: 2026-12-18, 2026-12-18T09:40, ...:01.123Z)")
      ->check(CLI::Validator(
          [](std::string& text) {
            return history::IsSinceText(text)
                       ? std::string()
                       : "expected a UTC date and time such as 2026-12-18T09:40: " + text;
          },
          "DATE"));
  // Zero and negative limits are refused at parsing.
  command.sub->add_option("--limit", command.query.limit, "Only the N newest rows")
      ->check(CLI::PositiveNumber);
  command.sub->add_flag("--failed", command.query.failedOnly, "Only actions that failed");
  command.sub->add_flag("--json", command.json, "Print the rows as one JSON array");
}

int RunHistoryCommand(const HistoryCommand& command, const GlobalOptions& options,
                      std::string_view program, std::ostream& out, std::ostream& err) {
  // --json counts on either side of the command name, since each side has its own flag.
  const bool json = command.json || options.json;
  if (options.noHistory) {
    return UsageError(program, "--no-history turns recording off; history reads what was recorded",
                      json);
  }
  history::Query query = command.query;
  // The command's own --reader-port wins; the global one is used only when that is absent.
  if (query.readerLocation.empty()) query.readerLocation = options.readerPort;
  // Reading never makes the file: a history not there yet is empty.
  const std::filesystem::path path =
      history::ReadingPath(reader_backends::RecordingChoiceOf(options));
  std::vector<history::Row> rows;
  reader_link::Outcome read = reader_link::Outcome::Success({});
  // With an empty path the read is skipped and the success set above stands, so text mode prints
  // nothing and JSON prints []. A real read error ends the run before any row is printed.
  if (!path.empty()) read = history::ReadRows(path, query, rows);
  if (!read.ok) return EndEarly(out, err, program, read, json);
  if (json) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& row : rows) array.push_back(RowJson(row));
    // The -1 keeps the array on one line. Stored text need not be UTF-8, and the default error
    // handler would throw on it; replace writes the replacement character instead.
    out << array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    // Names, locations, paths and messages come from devices and users: one row stays one line.
    for (const auto& row : rows) out << history::RowLine(row) << '\n';
  }
  out.flush();
  return kExitSuccess;
}

}  // namespace cli_common
