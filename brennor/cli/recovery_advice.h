#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brennor/isp_protocol.h"
#include "reader_link/device_table.h"

namespace brennor_cli {

// A word as it must be typed for the shell to pass it on unchanged: for POSIX shells in
// single quotes when it holds anything but letters, digits and _@%+=:,./- (a single quote
// inside as '\''); on Windows in double quotes when it holds a blank or a character cmd reads
// (Windows names cannot hold a double quote).
std::string ShellQuote(std::string_view word);

// What a fresh list shows of the chosen reader after the stop.
enum class ShownAfterStop { kBootMode, kNormal, kNotListed };

struct ReaderAfterStop {
  ShownAfterStop shown = ShownAfterStop::kNotListed;
  std::string location;  // where the chosen reader is plugged in; empty when its row had none
  // The row a flash would choose again: at `location` when there is one; otherwise the name it
  // is listed under, usable only when that name is on one row (`--reader` takes the first).
  std::string listedName;  // as the list shows it; empty when not listed
  bool nameOnOneRow = false;
};

// Looks for the reader of row `chosenRow` of `before` (the list the flash chose from) in
// `now`, a fresh list taken after the stop: by its location when it has one, otherwise by the
// name it had or "HID ISP", by what `stage` says it may have become.
ReaderAfterStop FindAfterStop(const reader_link::DeviceTable& before, int chosenRow,
                              const reader_link::DeviceTable& now, brennor::DownloadStage stage);

// The advice printed on standard error after a flash was stopped (to follow "brennor-cli: "):
// where the reader is, and the command that starts the flash again, ready to paste into a
// shell; it names the reader by its location when it has one. `readersArgs`, the options that
// make the same (simulated) readers, lead the command's options.
std::string RecoveryAdvice(brennor::DownloadStage stage, const ReaderAfterStop& reader,
                           std::string_view imagePath,
                           const std::vector<std::string>& readersArgs = {});

}  // namespace brennor_cli
