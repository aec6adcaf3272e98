/*
 * Turns what the user chose or typed into the text fields of a history row. Each Describe function
 * sets just the fields of its own action and leaves the others as they were. Set choices become
 * command line options, with helpers that pick the operation and the block fields by the same
 * precedence and quote typed text for a shell. A script load records path, hash, slot and
 * interval.
 */
#include "script_files/action_rows.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "reader_actions/key_interval.h"
#include "reader_link/native_text.h"
#include "reader_link/regular_file.h"
#include "reader_link/sha256.h"
#include "script_files/script_reader.h"

namespace tavrix {
namespace {

// A value as one shell word: plain words as they are, anything else in single quotes.
std::string ShellWord(const std::string& value) {
  // An empty value is not plain: it must come out as '' or the option before it would swallow the
  // next word.
  const bool plain = !value.empty() && value.find_first_not_of(
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                           "0123456789._-") == std::string::npos;
  if (plain) return value;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // reopens: it's becomes 'it'\''s'.
  for (const char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + '\'';
}

// Returns an empty string when there is no hash to give. The size is checked before the buffer is
// allocated, and an empty file skips the read but is still hashed.
std::string FileSha256(const std::string& path) {
  const reader_link::RegularFile file = reader_link::OpenRegularFile(path);
  if (!file || file.size > kMaxScriptTextBytes) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size));
  // A short read gives no hash, since the rest of the buffer would be zeros that are not in the
  // file.
  if (!bytes.empty() &&
      std::fread(bytes.data(), 1, bytes.size(), file.file.get()) != bytes.size()) {
    return {};
  }
  return reader_link::Sha256Hex(bytes);
}

// The operation the procedure takes: the first checked radio, in the order it tests them.
std::string_view OperationWord(const SetInputs& in) {
  if (in.uid) return "uid";
  if (in.emvCardNumber) return "emv";
  if (in.iso14443aData) return "iso14443a";
  if (in.iso14443bData) return "iso14443b";
  if (in.iso15693Data) return "iso15693";
  // With no radio checked, SetOptionsText leaves out --operation.
  return {};
}

// The start block and count the procedure reads for these choices.
const BlockTexts& ReadBlocks(const SetInputs& in) {
  const std::string_view operation = OperationWord(in);
  // MifareOne wins when both card types are set, matching the --card-type choice in
  // SetOptionsText.
  if (operation == "iso14443a" && !in.mifareOne && in.ultralight) return in.ultralightBlocks;
  if (operation == "iso14443b") return in.srixBlocks;
  if (operation == "iso15693") return in.iso15693Blocks;
  // Also reached for uid, emv and no operation, so the block options have a source there too.
  return in.mifareOneBlocks;
}

}  // namespace

std::string SetOptionsText(const SetInputs& in) {
  std::string text;
  if (const std::string_view operation = OperationWord(in); !operation.empty()) {
    text = "--operation " + std::string(operation) + ' ';
  }
  // Compared with a freshly built SetInputs, so a changed default is followed. The placeholder is
  // quoted because a shell would read < and > as redirections.
  const std::string keyData =
      in.keyDataText == SetInputs{}.keyDataText ? ShellWord(in.keyDataText) : "'<not recorded>'";
  const BlockTexts& blocks = ReadBlocks(in);
  const char* format = in.format == NumberFormat::kDecimal       ? "decimal"
                       : in.format == NumberFormat::kHexadecimal ? "hexadecimal"
                                                                 : "ascii";
  text += std::string("--card-type ") +
          (in.mifareOne    ? "mifare"
           : in.ultralight ? "ultralight"
                           : "none") +
          (in.srixSelected ? " --srix" : " --no-srix") + " --key-num " + ShellWord(in.keyNumText) +
          " --key-data " + keyData + " --start-block " + ShellWord(blocks.startBlockText) +
          " --block-num " + ShellWord(blocks.blockNumText) +
          (in.skipKeyBlock ? " --skip-key-block" : " --no-skip-key-block") + " --start-position " +
          ShellWord(in.startPositionText) + " --length " + ShellWord(in.lengthText) + " --format " +
          format + " --order " + (in.forward ? "forward" : "reverse") + " --letter " +
          (in.capital ? "capital" : "small") + (in.bitMode ? " --bit" : "") + " --key-value " +
          ShellWord(in.keyValueText);
  return text;
}

// ClampIntervalText gives a value only when the text changes: "300" becomes "255", while "7"
// yields none and is kept as typed.
std::string IntervalAsLeftInTheBox(std::string_view typed) {
  return ClampIntervalText(typed).value_or(std::string(typed));
}

void DescribeSet(history::Row& row, const SetInputs& inputs) {
  row.setOptions = SetOptionsText(inputs);
}

void DescribeScriptLoad(history::Row& row, int slot, const std::string& path,
                        std::string_view intervalText) {
  // With an error code, absolute() reports failure here instead of throwing, and the row falls
  // back to the path as given.
  std::error_code error;
  // The path as the system names it, wide on Windows, and back to UTF-8: a user's name in it
  // survives where the narrow forms would pass through the ANSI code page.
  const auto absolute = std::filesystem::absolute(reader_link::NativePath(path), error);
  row.scriptPath = error ? path : reader_link::Utf8Path(absolute);
  row.scriptSha256 = FileSha256(path);
  row.scriptSlot = slot;
  row.interval = IntervalAsLeftInTheBox(intervalText);
}

void DescribeKeyInterval(history::Row& row, std::string_view intervalText) {
  row.interval = IntervalAsLeftInTheBox(intervalText);
}

// Keeps the text as typed, blanks included, rather than the bytes made from it.
void DescribeTestCommand(history::Row& row, std::string_view cmdText) {
  row.command = std::string(cmdText);
}

}  // namespace tavrix
