/*
 * Prints what happened on several readers, and the list of readers as JSON. Fleet results come as
 * one line for each row, tab-separated or a JSON object, and a line of totals follows that agrees
 * with the exit code. The reader list is a single JSON array instead.
 */
#include "cli_common/fleet_output.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli_common/cli_session.h"
#include "reader_link/json_text.h"
#include "reader_link/product_string.h"
#include "reader_link/shown_text.h"

namespace cli_common {
namespace {

// Four digits and the terminator fill the five bytes exactly, and a 16-bit value never needs more:
// 10 becomes "000a".
nlohmann::ordered_json HexId(std::uint16_t id) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(id));
  return text;
}

// Names and locations come from devices: escaped as text output escapes them, not refused.
std::string Dump(const nlohmann::ordered_json& value) {
  return reader_link::DumpJson(value);
}

}  // namespace

int PrintFleetResults(std::ostream& out, const std::vector<FleetResult>& results, bool json) {
  int counted = 0;
  int failed = 0;
  for (const FleetResult& r : results) {
    if (json) {
      out << Dump({{"row", r.row},
                   {"name", r.name},
                   {"location", r.location},
                   {"ok", r.ok},
                   {"message", r.message}})
          << '\n';
    } else {
      // Names and locations come from devices (or a recording): one row stays one line.
      out << r.row << '\t' << reader_link::EscapeForTerminal(r.name) << '\t'
          << reader_link::EscapeForTerminal(r.location) << '\t'
          << reader_link::EscapeForTerminal(r.message) << '\n';
    }
    // An uncounted row is printed but stays out of the totals and the exit code. Three rows with
    // one uncounted and one failed give 2 readers, 1 succeeded, 1 failed.
    if (!r.counted) continue;
    ++counted;
    if (!r.ok) ++failed;
  }
  if (json) {
    out << Dump({{"readers", counted}, {"succeeded", counted - failed}, {"failed", failed}})
        << '\n';
  } else {
    out << counted << " readers: " << counted - failed << " succeeded, " << failed << " failed\n";
  }
  out.flush();
  // No counted row at all is a failure too, although nothing failed.
  return failed == 0 && counted > 0 ? kExitSuccess : kExitFailure;
}

int PrintReaderListJson(std::ostream& out, const reader_link::DeviceTable& table) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (int i = 0; i < table.count; ++i) {
    const auto& entry = table.rows[static_cast<std::size_t>(i)];
    // Only HID rows have ids to show; other rows keep both keys with null, so the objects all have
    // the same shape.
    const bool hid = entry.kind == reader_link::kKindHid;
    rows.push_back({{"row", i},
                    {"kind", entry.kind},
                    {"name", reader_link::ShownReaderName(entry.kind, entry.productName)},
                    {"location", entry.location},
                    {"vendor", hid ? HexId(entry.vendorId) : nlohmann::ordered_json(nullptr)},
                    {"product", hid ? HexId(entry.productId) : nlohmann::ordered_json(nullptr)}});
  }
  out << Dump(rows) << '\n';
  out.flush();
  // An empty table still prints a valid array, [], but ends with failure.
  return table.count == 0 ? kExitFailure : kExitSuccess;
}

}  // namespace cli_common
