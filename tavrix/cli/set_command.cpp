#include <CLI/CLI.hpp>
#include <map>
#include <memory>
#include <ostream>

#include "card_config/field_limits.h"
#include "card_config/set_procedure.h"
#include "script_files/action_rows.h"
#include "script_files/set_script_file.h"
#include "tavrix_cli.h"

namespace tavrix_cli {
namespace {

// The set options as the panel's controls hold them; turned into the Set inputs after parsing.
struct SetOptions {
  std::string operation = "uid";
  std::string cardType = "mifare";
  bool srix = true;
  std::string keyNum = "KeyA";
  std::string keyData = tavrix::SetInputs{}.keyDataText;
  std::string startBlock = "0";
  std::string blockNum = "1";
  bool skipKeyBlock = true;
  std::string startPosition = "0";
  std::string length = "0";
  std::string format = "hexadecimal";
  std::string order = "forward";
  std::string letter = "capital";
  bool bit = false;
  std::string keyValue = "NONE";
  std::string savePath;
};

// The panel's click rules decide what the controls hold: the operation radio is the only one
// checked, EMV forces ASCII, and the start block and count go to the chosen card type's box
// (every box gets them, as only the chosen one is read). Fields keep what their length limit
// keeps of typed text.
tavrix::SetInputs ToSetInputs(const SetOptions& o) {
  tavrix::SetInputs in;
  in.uid = o.operation == "uid";
  in.emvCardNumber = o.operation == "emv";
  in.iso14443aData = o.operation == "iso14443a";
  in.iso14443bData = o.operation == "iso14443b";
  in.iso15693Data = o.operation == "iso15693";
  in.mifareOne = o.cardType == "mifare";
  in.ultralight = o.cardType == "ultralight";
  in.srixSelected = o.srix;
  in.keyNumText = o.keyNum;
  in.keyDataText = tavrix::KeepRightmost(o.keyData, tavrix::kKeyDataFieldLimit);
  const tavrix::BlockTexts blocks{o.startBlock,
                                  tavrix::KeepRightmost(o.blockNum, tavrix::kNumberFieldLimit)};
  in.mifareOneBlocks = in.ultralightBlocks = in.srixBlocks = in.iso15693Blocks = blocks;
  in.skipKeyBlock = o.skipKeyBlock;
  in.startPositionText = tavrix::KeepRightmost(o.startPosition, tavrix::kNumberFieldLimit);
  in.lengthText = tavrix::KeepRightmost(o.length, tavrix::kNumberFieldLimit);
  in.keyValueText = o.keyValue;
  static const std::map<std::string, tavrix::NumberFormat> kFormats = {
      {"decimal", tavrix::NumberFormat::kDecimal},
      {"hexadecimal", tavrix::NumberFormat::kHexadecimal},
      {"ascii", tavrix::NumberFormat::kAscii}};
  in.format = in.emvCardNumber ? tavrix::NumberFormat::kAscii : kFormats.at(o.format);
  in.forward = o.order == "forward";
  in.capital = o.letter == "capital";
  in.bitMode = o.bit;
  return in;
}

}  // namespace

void RegisterSetCommand(CLI::App& app, std::vector<Command>& commands) {
  auto* set = app.add_subcommand("set", "Write the card-reading script into the reader");
  auto o = std::make_shared<SetOptions>();
  set->footer("Example: tavrix-cli set --operation uid --format decimal --key-value Enter");
  set->add_option("--operation", o->operation, "What to read from a card")
      ->type_name("uid|iso14443a|iso14443b|iso15693|emv")
      ->check(CLI::IsMember({"uid", "iso14443a", "iso14443b", "iso15693", "emv"}))
      ->capture_default_str();
  set->add_option("--card-type", o->cardType, "ISO14443A card type")
      ->type_name("mifare|ultralight|none")
      ->check(CLI::IsMember({"mifare", "ultralight", "none"}))
      ->capture_default_str();
  // Separate flags: a negated pair would show the negation's value as if it were the default.
  // Which of a pair counts is decided after parsing, by the order they were given in.
  set->add_flag("--srix")->description("SRIX card type of ISO14443B (default)");
  set->add_flag("--no-srix")->description("No SRIX card type");
  set->add_option("--key-num", o->keyNum, "MifareOne key: KeyA or KeyB")->capture_default_str();
  set->add_option("--key-data", o->keyData,
                  "MifareOne key as twelve hex digits (longer text: the rightmost 12 characters)")
      ->capture_default_str();
  set->add_option("--start-block", o->startBlock, "First block (page for Ultralight)")
      ->capture_default_str();
  set->add_option("--block-num", o->blockNum,
                  "Number of blocks (pages for Ultralight; the rightmost 2 characters)")
      ->capture_default_str();
  set->add_flag("--skip-key-block")->description("Skip the MifareOne sector key blocks (default)");
  set->add_flag("--no-skip-key-block")->description("Read the sector key blocks too");
  set->add_option("--start-position", o->startPosition,
                  "Start position of the output (the rightmost 2 characters)")
      ->capture_default_str();
  set->add_option(
         "--length", o->length,
         "Output length in bytes (bits with --bit), 0 for all (the rightmost 2 characters)")
      ->capture_default_str();
  set->add_option("--format", o->format, "Number format")
      ->type_name("decimal|hexadecimal|ascii")
      ->check(CLI::IsMember({"decimal", "hexadecimal", "ascii"}))
      ->capture_default_str();
  set->add_option("--order", o->order, "Byte order")
      ->type_name("forward|reverse")
      ->check(CLI::IsMember({"forward", "reverse"}))
      ->capture_default_str();
  set->add_option("--letter", o->letter, "Hexadecimal letter case")
      ->type_name("capital|small")
      ->check(CLI::IsMember({"capital", "small"}))
      ->capture_default_str();
  set->add_flag("--bit", o->bit, "Start position and length count bits of the UID");
  set->add_option("--key-value", o->keyValue, "Key typed after the data: NONE, Enter, Tab, Space")
      ->capture_default_str();
  cli_common::RequireFileName(
      set->add_option("--save", o->savePath,
                      "Write the choices as a script file (*.cfg) instead of into a reader")
          ->type_name("FILE"));
  // The panel only lets Bit be checked with the UID operation.
  set->callback([o, set] {
    // The last of a pair wins, as with every other option given twice.
    for (const CLI::Option* given : set->parse_order()) {
      if (given->check_name("--srix")) o->srix = true;
      if (given->check_name("--no-srix")) o->srix = false;
      if (given->check_name("--skip-key-block")) o->skipKeyBlock = true;
      if (given->check_name("--no-skip-key-block")) o->skipKeyBlock = false;
    }
    if (o->bit && o->operation != "uid") {
      throw CLI::ValidationError("--bit", "only with --operation uid");
    }
  });
  commands.push_back(
      {set,
       [o](Context& c) { return c.Finish(tavrix::RunSetProcedure(c.Access(), ToSetInputs(*o))); },
       [o](std::ostream& out) -> std::optional<int> {
         if (o->savePath.empty()) return std::nullopt;
         return cli_common::Finish(out, tavrix::SaveSetChoices(ToSetInputs(*o), o->savePath));
       },
       true, std::nullopt, nullptr});
  commands.back().action = history::Action::kSet;
  commands.back().describe = [o](history::Row& row) { tavrix::DescribeSet(row, ToSetInputs(*o)); };
}

}  // namespace tavrix_cli
