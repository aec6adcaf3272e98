#pragma once

#include <cstdint>
#include <string_view>

#include "reader_link/hid.h"
#include "reader_link/outcome.h"

namespace tavrix {

// The two commands that frame every rewrite of the reader's scripts, by Set and by a script
// load alike.
inline constexpr std::string_view kMsgDelScriptsErr = "Del Scripts Err!";
inline constexpr std::string_view kMsgStartScriptsErr = "Start Scripts Err!";

// Each fails as the exchange did, or as refused when the reader does not echo the command.
reader_link::Outcome SendDeleteScripts(reader_link::HidDevice& device);  // 0xE3 A5 01, echoed
reader_link::Outcome SendStartScripts(reader_link::HidDevice& device);   // 0xE5 A5 01, echoed

// The reader's parameters: the key interval and the active script slot, written by the key
// interval action and by a script load.
inline constexpr std::string_view kMsgSetParameterErr = "Set Parameter Err!";

reader_link::Outcome SendWriteParameters(reader_link::HidDevice& device, std::uint8_t interval,
                                         std::uint8_t slot);  // 0xE2

// What the reader answers to read parameters (0xE1): frame byte 5 is its key interval, byte 7
// its script slot; both 0 when the read failed.
struct ReaderParameters : reader_link::Outcome {
  std::uint8_t interval = 0;
  std::uint8_t slot = 0;
};
ReaderParameters SendReadParameters(reader_link::HidDevice& device);  // 0xE1, echoed

}  // namespace tavrix
