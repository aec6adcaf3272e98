#include "cli_common/history_runs.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "history/platform.h"
#include "reader_link/native_text.h"
#include "reader_link/shown_text.h"

namespace cli_common {

namespace {

// What was written, as one line of the text list.
std::string WrittenText(const history::Row& row) {
  switch (row.action) {
    case history::Action::kSet:
      return row.setOptions;
    case history::Action::kScriptLoad:
      return "slot " + (row.scriptSlot ? std::to_string(*row.scriptSlot) : std::string("?")) +
             ", interval " + row.interval + ", " + row.scriptPath + " (sha256 " +
             (row.scriptSha256.empty() ? std::string("unread") : row.scriptSha256) + ')';
    case history::Action::kKeyInterval:
      return "interval " + row.interval;
    case history::Action::kTestCommand:
      return "command " + row.command;
    case history::Action::kFlash:
      return (row.imageSize ? std::to_string(*row.imageSize) : std::string("?")) +
             " bytes, sha256 " + row.imageSha256 + ", signature " + row.signatureState;
  }
  return {};
}

std::string OutcomeText(const history::Row& row) {
  if (row.ok) return "ok";
  return "failed (" + row.failureKind + "): " + row.message;
}

nlohmann::ordered_json RowJson(const history::Row& row) {
  const auto optionalHex = [](const std::optional<std::uint16_t>& id) {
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

std::filesystem::path HistoryPathOf(const GlobalOptions& options) {
  // A replay changes no reader at all: it records nothing, even with --history.
  if (options.noHistory || !options.replayPath.empty()) return {};
  if (!options.historyPath.empty()) return reader_link::NativePath(options.historyPath);
  // A simulated run changed no real reader: the user's history stays about real readers.
  if (options.simulate) return {};
  return history::DefaultHistoryPath();
}

std::unique_ptr<history::Writer> MakeHistoryWriter(const GlobalOptions& options,
                                                   std::string_view program) {
  return std::make_unique<history::Writer>(
      HistoryPathOf(options), [name = std::string(program)](const std::string& text) {
        std::cerr << name << ": " << reader_link::EscapeForTerminal(text) << '\n';
      });
}

ActionRow::ActionRow(std::string_view program, history::Action action,
                     const reader_link::DeviceTable& table, const reader_link::ReaderChoice& choice,
                     std::string_view askedLocation)
    : started_(std::chrono::steady_clock::now()) {
  row_.time = history::UtcNow();
  const auto space = program.find(' ');
  row_.program = std::string(program.substr(0, space));
  if (space != std::string_view::npos) row_.version = std::string(program.substr(space + 1));
  row_.action = action;
  row_.readerName = choice.boxText;
  row_.readerLocation = std::string(askedLocation);
  if (choice.selectedIndex >= 0 && choice.selectedIndex < table.count) {
    const auto& entry = table.rows[static_cast<std::size_t>(choice.selectedIndex)];
    row_.readerName = entry.productName;
    row_.readerLocation = entry.location;
    if (entry.kind == reader_link::kKindHid) {
      row_.vendorId = entry.vendorId;
      row_.productId = entry.productId;
    }
  }
}

void ActionRow::Write(history::Writer& writer, const reader_link::Outcome& outcome) {
  row_.ok = outcome.ok;
  row_.failureKind = outcome.ok ? "" : std::string(reader_link::FailureKindName(outcome.kind));
  row_.message = outcome.message;
  row_.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started_)
                        .count();
  writer.Write(row_);
}

void AddHistoryCommand(CLI::App& app, HistoryCommand& command) {
  command.sub = app.add_subcommand(
      "history", "Show the actions that changed readers, newest first (no reader is opened)");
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
  command.sub->add_option("--limit", command.query.limit, "Only the N newest rows")
      ->check(CLI::PositiveNumber);
  command.sub->add_flag("--failed", command.query.failedOnly, "Only actions that failed");
  command.sub->add_flag("--json", command.json, "Print the rows as one JSON array");
}

int RunHistoryCommand(const HistoryCommand& command, const GlobalOptions& options,
                      std::string_view program, std::ostream& out, std::ostream& err) {
  const bool json = command.json || options.json;
  if (options.noHistory) {
    return UsageError(program, "--no-history turns recording off; history reads what was recorded",
                      json);
  }
  history::Query query = command.query;
  if (query.readerLocation.empty()) query.readerLocation = options.readerPort;
  // Reading never makes the file: a history not there yet is empty.
  const std::filesystem::path path = options.historyPath.empty()
                                         ? history::DefaultHistoryPath()
                                         : reader_link::NativePath(options.historyPath);
  std::vector<history::Row> rows;
  reader_link::Outcome read = reader_link::Outcome::Success({});
  if (!path.empty()) {
    history::OpenOptions reading;
    reading.create = false;
    std::unique_ptr<history::Database> db;
    read = history::Database::Open(path, reading, db);
    if (read.ok) read = db->Read(query, rows);
  }
  if (!read.ok) return EndEarly(out, err, program, read, json);
  if (json) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& row : rows) array.push_back(RowJson(row));
    out << array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    // Names, locations, paths and messages come from devices and users: one row stays one line.
    for (const auto& row : rows) {
      out << row.time << '\t' << row.program << ' ' << row.version << '\t'
          << history::ActionName(row.action) << '\t'
          << reader_link::EscapeForTerminal(row.readerLocation) << '\t'
          << reader_link::EscapeForTerminal(row.readerName) << '\t'
          << reader_link::EscapeForTerminal(OutcomeText(row)) << '\t'
          << reader_link::EscapeForTerminal(WrittenText(row)) << '\t' << row.durationMs << " ms\n";
    }
  }
  out.flush();
  return kExitSuccess;
}

}  // namespace cli_common
