#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "reader_actions/reader_access.h"
#include "reader_link/hid.h"
#include "reader_link/outcome.h"
#include "reader_link/sleeper.h"

namespace tavrix {

inline constexpr std::string_view kMsgCmdLengthErr = "CMD Length Err!";
inline constexpr std::string_view kMsgSendOk = "Send Command Success!";
inline constexpr std::string_view kMsgSendErr = "Send Command Err!";
inline constexpr std::string_view kMsgCmdTooLong =
    "CMD too long: at most 60 bytes (120 hex digits) fit one report!";

// What leaving the CMD box shows: the frame header and check byte, or a length error.
// Not ok for an odd digit count, with "CMD Length Err!".
struct CmdPreview : reader_link::Outcome {
  std::string header;   // e.g. "000500"
  std::string xorText;  // e.g. "E6"
};
CmdPreview PreviewCommand(std::string_view cmdText);

struct SendResult : reader_link::Outcome {
  std::optional<std::string> responseText;  // set only when the exchange succeeded
};

// The Send action: build the frame from the CMD text, open the chosen reader, exchange once
// and show the response frame as hex text.
SendResult SendTestCommand(const ReaderAccess& access, std::string_view cmdText);

}  // namespace tavrix
