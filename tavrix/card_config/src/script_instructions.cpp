/*
 * Encodes card script instructions as short byte vectors and hands them to the reader one at a
 * time. The builders only assemble bytes: they neither check their operands nor touch the device,
 * so ranges and the order of instructions are up to the caller. LoadScriptInstruction is the one
 * function here that talks to the reader.
 */
#include "card_config/script_instructions.h"

#include "reader_link/reader_frame.h"

namespace tavrix {
namespace {

// Output Reverse and Output Bits carry the source code moved up by this much.
constexpr std::uint8_t kReverseOffset = 0x10;

std::uint8_t Code(DataSource source) {
  return static_cast<std::uint8_t>(source);
}

}  // namespace

// Hexadecimal starts at 0x20 and adds 0x08 for reversed byte order and 0x02 for capitals: forward
// with capitals is 0x22, reversed with small letters 0x28. The other formats ignore both flags.
std::uint8_t FormatByte(NumberFormat format, bool forward, bool capital) {
  switch (format) {
    case NumberFormat::kDecimal:
      return 0x9F;
    case NumberFormat::kHexadecimal: {
      std::uint8_t byte = 0x20;
      if (!forward) byte = static_cast<std::uint8_t>(byte + 0x08);
      if (capital) byte = static_cast<std::uint8_t>(byte + 0x02);
      return byte;
    }
    case NumberFormat::kAscii:
      break;
  }
  // Reached for ASCII, and also for a value outside the enum.
  return 0x50;
}

ScriptInstruction ResetCpuCard() {
  return {0x2A, 0xC8};
}
ScriptInstruction ReadEmvCardNumber() {
  return {0x2B, 0xC9};
}

ScriptInstruction ReadMifareBlock(std::uint8_t block, MifareKeyType keyType, const MifareKey& key) {
  return {0x51,   block, static_cast<std::uint8_t>(keyType), key[0], key[1], key[2], key[3],
          key[4], key[5]};
}

ScriptInstruction ReadUltralightBlock(std::uint8_t page) {
  return {0x61, page};
}
ScriptInstruction ReadSrixBlock(std::uint8_t block) {
  return {0x71, block};
}
ScriptInstruction ReadIso15693Block(std::uint8_t block) {
  return {0x81, block};
}

ScriptInstruction OutputInfo(DataSource source, std::uint8_t formatByte, std::uint8_t position,
                             std::uint8_t count) {
  return {Code(source), formatByte, position, count};
}

ScriptInstruction OutputReverse(DataSource source, std::uint8_t position, std::uint8_t count) {
  // Block data 0x31 becomes 0x41 and the card identifier 0x33 becomes 0x43.
  return {static_cast<std::uint8_t>(Code(source) + kReverseOffset), 0x48, position, count};
}

ScriptInstruction OutputBits(std::uint8_t position, std::uint8_t count) {
  // The first byte is 0x43, the same as for a reversed card identifier; the second byte, 0x60
  // against 0x48, tells the two apart.
  return {static_cast<std::uint8_t>(Code(DataSource::kCardIdentifier) + kReverseOffset), 0x60,
          position, count, 0x00};
}

ScriptInstruction OutputKeyValue(std::uint8_t key) {
  return {0x30, 0x30, key};
}

reader_link::Outcome LoadScriptInstruction(reader_link::HidDevice& device,
                                           std::span<const std::uint8_t> instruction) {
  // The instruction travels as the command's data, and the outcome is passed on unchanged.
  return reader_link::SendNamedCommand(device, reader_link::cmd::kLoadScript, instruction);
}

}  // namespace tavrix
