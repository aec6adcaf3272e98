#include "script_files/set_script_file.h"

#include <cstdio>
#include <utility>

#include "reader_link/hex_codec.h"
#include "reader_link/number_text.h"
#include "reader_link/regular_file.h"

namespace tavrix {
namespace {

// Typed texts shown in comment lines are cut to this many characters (and marked so): the
// record reader cuts long lines and reads the rest as a line of its own.
constexpr std::size_t kShownTextLimit = 16;

// A typed text for a comment line: a line end or another control character in it would start
// a record of its own.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShownTextLimit; ++i) {
    const char c = text[i];
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  }
  out += "\"";
  if (text.size() > kShownTextLimit) out += " (cut)";
  return out;
}

// A number field as Set uses it: the byte read out of the text, never the text itself.
std::string Value(std::string_view text) {
  return std::to_string(unsigned{reader_link::ReadNumberByte(text)});
}

// The start position and length fields lose their blanks and tabs before they are read.
std::string OutputValue(const std::string& text) {
  return Value(reader_link::RemoveBlanksAndTabs(text));
}

std::string Blocks(const BlockTexts& blocks) {
  return "start block " + Value(blocks.startBlockText) + ", block count " +
         Value(blocks.blockNumText);
}

// What is read, in the order Set tests the operation radios.
std::string Operation(const SetInputs& in) {
  if (in.uid) return "card UID";
  if (in.emvCardNumber) return "EMV card number";
  if (in.iso14443aData) {
    if (in.mifareOne) {
      return "ISO14443A MifareOne blocks, " + Blocks(in.mifareOneBlocks) + ", key " +
             Quoted(in.keyNumText) + (in.skipKeyBlock ? ", sector key blocks skipped" : "");
    }
    if (in.ultralight) return "ISO14443A Ultralight pages, " + Blocks(in.ultralightBlocks);
    return "ISO14443A, no card type";
  }
  if (in.iso14443bData) return "ISO14443B SRIX blocks, " + Blocks(in.srixBlocks);
  if (in.iso15693Data) return "ISO15693 blocks, " + Blocks(in.iso15693Blocks);
  return "none";
}

std::string Format(const SetInputs& in) {
  switch (in.format) {
    case NumberFormat::kDecimal:
      return "decimal";
    case NumberFormat::kAscii:
      return "ASCII";
    case NumberFormat::kHexadecimal:
      break;
  }
  return std::string("hexadecimal, ") + (in.capital ? "capital" : "small") + " letters";
}

std::string Comments(const SetInputs& in) {
  std::string text = "// Tavrix Set choices, written as a script file: load it into a reader.\n";
  text += "// read: " + Operation(in) + "\n";
  text += "// format: " + Format(in) + ", " + (in.forward ? "forward" : "reverse") + " order\n";
  text += "// start position " + OutputValue(in.startPositionText) + ", length " +
          OutputValue(in.lengthText) + (in.bitMode ? " (bits of the UID)" : " (bytes)") + "\n";
  text += "// key value: " + Quoted(in.keyValueText) + "\n";
  return text;
}

// The head of record `number`: its type letter, three digits (the reader reads none of them,
// so they wrap past 999) and, for a command record, the colon.
std::string Head(char type, std::size_t number) {
  char head[8];
  std::snprintf(head, sizeof head, "%c%03u:", type, static_cast<unsigned>(number % 1000));
  return head;
}

}  // namespace

SetScriptFile SetChoicesScriptFile(const SetInputs& inputs) {
  const SetInstructionList list = SetInstructions(inputs);
  if (!list.ok) return {list, {}};
  std::string text = Comments(inputs);
  std::size_t number = 0;
  for (const ScriptInstruction& instruction : list.instructions) {
    ++number;
    std::string hex;
    for (const std::uint8_t byte : instruction) {
      if (!hex.empty()) hex += ' ';
      const auto pair = reader_link::HexCodec::ByteToHexPair(byte);
      hex.append(pair.begin(), pair.end());
    }
    // The reader accepts a Load Script by echoing its code after the zero byte.
    text += Head('S', number) + hex + "\n" + Head('R', number) + "00E4\n";
  }
  return {reader_link::Outcome::Success({}), std::move(text)};
}

std::string SavedSetChoicesMessage(const std::string& path) {
  return "Set choices saved to " + path;
}

reader_link::Outcome SaveSetChoices(const SetInputs& inputs, const std::string& path) {
  const SetScriptFile file = SetChoicesScriptFile(inputs);
  if (!file.ok) return file;
  if (const auto written = reader_link::WriteFileWhole(path, file.text); !written.ok) {
    // The words shown have always named the file and the system's reason.
    return reader_link::Outcome::Failure(reader_link::FailureKind::kFile,
                                         "Save file failure: " + path + ": " + written.reason,
                                         written.reason);
  }
  return reader_link::Outcome::Success(SavedSetChoicesMessage(path));
}

}  // namespace tavrix
