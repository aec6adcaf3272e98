#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "reader_link/device_table.h"

namespace cli_common {

// The outcome of one row of a run over every listed reader.
struct FleetResult {
  int row = 0;
  std::string name;
  std::string location;
  bool ok = false;
  std::string message;
  bool counted = true;  // false for a row the run leaves out (it says why in `message`)
};

// One line per row in row order (`row<TAB>name<TAB>location<TAB>message`), then
// `N readers: K succeeded, M failed` over the counted rows; with `json` one JSON object per
// row and a summary object instead, one a line. Exit code 0 only when every counted row
// succeeded and there was one at least.
int PrintFleetResults(std::ostream& out, const std::vector<FleetResult>& results, bool json);

// `list --json`: one JSON array of the rows (row, kind, name, location, vendor, product; the
// ids as four lower-case hex digits, null for PC/SC rows). Exit code as for the text list.
int PrintReaderListJson(std::ostream& out, const reader_link::DeviceTable& table);

}  // namespace cli_common
