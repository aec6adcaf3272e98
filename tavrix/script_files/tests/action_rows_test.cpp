#include "script_files/action_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tavrix {
namespace {

// The set options name the choices the procedure acts on: the operation it takes, the block
// box it reads for that operation and card type, and the format it uses.
TEST(SetOptionsText, NamesTheChoicesTheProcedureActsOn) {
  struct Case {
    const char* name;
    std::function<void(SetInputs&)> choose;
    std::vector<std::string> says;
    std::vector<std::string> never;
  };
  const auto blocks = [](SetInputs& in) {
    in.mifareOneBlocks = {"1", "2"};
    in.ultralightBlocks = {"3", "4"};
    in.srixBlocks = {"5", "6"};
    in.iso15693Blocks = {"7", "8"};
  };
  const Case cases[] = {
      {"the window's start",
       [](SetInputs&) {},
       {"--operation uid --card-type none --no-srix --key-num KeyA --key-data FFFFFFFFFFFF "
        "--start-block 0 --block-num 1 --skip-key-block --start-position 0 --length 0 --format "
        "hexadecimal --order forward --letter capital --key-value NONE"},
       {"--bit"}},
      // The first checked operation wins, in the order the procedure tests them.
      {"two operations checked",
       [](SetInputs& in) { in.iso15693Data = in.emvCardNumber = true, in.uid = false; },
       {"--operation emv "},
       {"iso15693"}},
      {"MifareOne blocks",
       [&](SetInputs& in) {
         blocks(in);
         in.uid = false, in.iso14443aData = true, in.mifareOne = true;
       },
       {"--operation iso14443a --card-type mifare ", "--start-block 1 --block-num 2 "},
       {}},
      {"Ultralight blocks",
       [&](SetInputs& in) {
         blocks(in);
         in.uid = false, in.iso14443aData = true, in.ultralight = true;
       },
       {"--card-type ultralight ", "--start-block 3 --block-num 4 "},
       {}},
      {"SRIX blocks",
       [&](SetInputs& in) {
         blocks(in);
         in.uid = false, in.iso14443bData = true, in.srixSelected = true;
       },
       {"--operation iso14443b ", "--srix ", "--start-block 5 --block-num 6 "},
       {}},
      {"ISO15693 blocks",
       [&](SetInputs& in) {
         blocks(in);
         in.uid = false, in.iso15693Data = true;
       },
       {"--start-block 7 --block-num 8 "},
       {}},
      {"no operation checked",
       [](SetInputs& in) { in.uid = false; },
       {"--card-type "},
       {"--operation"}},
      {"the rest of the output choices",
       [](SetInputs& in) {
         in.format = NumberFormat::kDecimal, in.forward = false, in.capital = false;
         in.bitMode = true, in.skipKeyBlock = false, in.keyValueText = "Enter";
       },
       {"--no-skip-key-block ",
        "--format decimal --order reverse --letter small --bit "
        "--key-value Enter"},
       {}},
      // A card key is a secret: the history keeps only that one was given.
      {"a card key",
       [](SetInputs& in) { in.keyDataText = "A1B2C3D4E5F6"; },
       {"--key-data '<not recorded>' "},
       {"A1B2C3D4E5F6"}},
      // Typed text stays one shell word, whatever it holds.
      {"typed text",
       [](SetInputs& in) { in.startPositionText = "1 '2"; },
       {"--start-position '1 '\\''2' "},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInputs in;
    c.choose(in);
    const std::string text = SetOptionsText(in);
    for (const std::string& part : c.says) EXPECT_NE(text.find(part), std::string::npos) << text;
    for (const std::string& part : c.never) EXPECT_EQ(text.find(part), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace tavrix
