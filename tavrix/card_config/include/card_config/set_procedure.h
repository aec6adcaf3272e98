#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "card_config/script_instructions.h"
#include "reader_actions/reader_access.h"
#include "reader_actions/script_commands.h"
#include "reader_link/hid.h"
#include "reader_link/outcome.h"

namespace tavrix {

struct BlockTexts {
  std::string startBlockText = "0";
  std::string blockNumText = "1";
};

// The control texts and check states as the window holds them (defaults = the window's start
// state). Texts are taken as typed; the procedure reads the numbers out of them.
struct SetInputs {
  // Operation radios, tested in this order: uid, emvCardNumber, iso14443aData, iso14443bData,
  // iso15693Data; the first checked one wins.
  bool uid = true, emvCardNumber = false, iso14443aData = false, iso14443bData = false,
       iso15693Data = false;
  bool mifareOne = false, ultralight = false, srixSelected = false;
  std::string keyNumText = "KeyA";
  // The card family's published factory default key, not a secret.
  std::string keyDataText = "FFFFFFFFFFFF";
  BlockTexts mifareOneBlocks, ultralightBlocks, srixBlocks, iso15693Blocks;
  bool skipKeyBlock = true;
  std::string startPositionText = "0", lengthText = "0", keyValueText = "NONE";
  NumberFormat format = NumberFormat::kHexadecimal;
  bool forward = true, capital = true, bitMode = false;
};

inline constexpr std::string_view kMsgSetConfigSuccess = "Set Config Success!";
inline constexpr std::string_view kMsgStartPositionErr = "Output StartPosition Err!";
inline constexpr std::string_view kMsgLengthErr = "Output length Err!";
inline constexpr std::string_view kMsgSetOutputInfoErr = "Set Output info Err!";
inline constexpr std::string_view kMsgSetOutputReverseErr = "Set Output reverse err!";
inline constexpr std::string_view kMsgResetCpuCardErr = "Set Reset CPU Card Scripts Err!";
inline constexpr std::string_view kMsgReadEmvErr = "Set Read EMV Card Number Scripts Err!";
inline constexpr std::string_view kMsgKeyNumErr = "Mifare one Key Num error!";
inline constexpr std::string_view kMsgKeyDataLengthErr = "Mifare one Key Data length error!";
inline constexpr std::string_view kMsgSelectCardType = "Please select card type!";
inline constexpr std::string_view kMsgSelectOperation = "Please select the operation!";
inline constexpr std::string_view kMsgKeyValueErr = "Output Key Value Err!";
inline constexpr std::string_view kMsgSetKeyValueErr = "Set Output Key Value Err!";

// The output instructions for one data source and byte range, in the order they are written:
// an optional Output Bits, an optional Output Reverse, and always Output Info last.
std::vector<ScriptInstruction> OutputInstructions(const SetInputs& choices, DataSource source,
                                                  std::uint8_t position, std::uint8_t count);

// Writes OutputInstructions one by one and stops at the first one refused. True when the
// closing Output Info was accepted. A refused Output Reverse or Output Bits puts
// "Set Output reverse err!" into `shownMessage` (when given); the caller's own message follows.
bool SendOutputInstructions(reader_link::HidDevice& device, const SetInputs& choices,
                            DataSource source, std::uint8_t position, std::uint8_t count,
                            std::string* shownMessage = nullptr);

// Refused: not ok, with Set's own message where it would stop.
struct SetInstructionList : reader_link::Outcome {
  std::vector<ScriptInstruction> instructions;  // empty when refused
};

// What Set would write for `inputs` after Delete Scripts and before Start Scripts, in order,
// without a reader: the same rules and the same messages.
SetInstructionList SetInstructions(const SetInputs& inputs);

// The Set button without the window: replaces the reader's scripts with the ones the inputs
// describe and returns the final status message ("Set Config Success!" on success). The
// reader is opened at the start and closed on every path out.
reader_link::Outcome RunSetProcedure(const ReaderAccess& access, const SetInputs& inputs);

}  // namespace tavrix
