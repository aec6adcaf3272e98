#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "reader_actions/reader_access.h"
#include "reader_actions/script_commands.h"
#include "reader_link/outcome.h"

namespace tavrix {

inline constexpr std::string_view kMsgOpenCfgFile = "Please open *.cfg file!";
inline constexpr std::string_view kMsgCfgFileOpenFailure = "Open config file failure!";
inline constexpr std::string_view kMsgFileOver4M = "Firmware size must be less than 4M!";
inline constexpr std::string_view kMsgCfgFileTooLarge =
    "Config file too large: at most 65534 bytes!";
inline constexpr std::string_view kMsgKeysTimeErr = "Keys Time Err!";
inline constexpr std::string_view kMsgLoadConfigErr = "Load Config Err!";
inline constexpr std::string_view kMsgLoadConfigOk = "Load Config Success!";

inline constexpr std::size_t kMaxFileSizeChecked = 4194304;

// The window's script text: m_scriptText and m_scriptLength of the main window. `text` is
// what remains of the last file read (the record reader consumes it); `length` is the
// number of bytes that file had.
struct ScriptText {
  std::string text;
  std::size_t length = 0;
};

// LoadConfig of slot 0 (first) or 1 (second): returns the status message; replaces `script`.
reader_link::Outcome LoadScriptSlot(int slot, std::string_view pathText,
                                    std::string_view intervalText, const ReaderAccess& access,
                                    ScriptText& script);

// The same load with the file's bytes already in memory (from the size limit on).
reader_link::Outcome LoadScriptBytes(int slot, std::string_view fileBytes,
                                     std::string_view intervalText, const ReaderAccess& access,
                                     ScriptText& script);

}  // namespace tavrix
