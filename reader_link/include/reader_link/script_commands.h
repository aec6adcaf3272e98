#pragma once

#include <string_view>

#include "reader_link/hid.h"

namespace reader_link {

// The two commands that frame every rewrite of the reader's scripts, by Set and by a script
// load alike.
inline constexpr std::string_view kMsgDelScriptsErr = "Del Scripts Err!";
inline constexpr std::string_view kMsgStartScriptsErr = "Start Scripts Err!";

bool SendDeleteScripts(HidDevice& device);  // 0xE3 A5 01, echoed
bool SendStartScripts(HidDevice& device);   // 0xE5 A5 01, echoed

}  // namespace reader_link
