#pragma once

#include <string>
#include <string_view>

#include "brennor/isp_protocol.h"

namespace brennor_cli {

// A word as it must be typed for the shell to pass it on unchanged: for POSIX shells in
// single quotes when it holds anything but letters, digits and _@%+=:,./- (a single quote
// inside as '\''); on Windows in double quotes when it holds a blank or a character cmd reads
// (Windows names cannot hold a double quote).
std::string ShellQuote(std::string_view word);

// What a fresh list shows after the stop.
struct ReadersAfterStop {
  bool ispListed = false;     // "HID ISP" is listed
  bool readerListed = false;  // the chosen reader is listed under its own name
};

// The advice printed on standard error after a flash was stopped: where the reader is, and
// the command that starts the flash again, ready to paste into a shell. `readerName` is the
// chosen reader's name as the list shows it.
std::string RecoveryAdvice(brennor::DownloadStage stage, const ReadersAfterStop& readers,
                           std::string_view readerName, std::string_view imagePath);

}  // namespace brennor_cli
