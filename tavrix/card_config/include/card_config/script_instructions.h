#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "reader_link/hid.h"

namespace tavrix {

// One instruction of the reader's card script: an instruction code and one-byte operands,
// carried as the data of one Load Script command.
using ScriptInstruction = std::vector<std::uint8_t>;

// Which data an output instruction works on.
enum class DataSource : std::uint8_t {
  kBlockData = 0x31,       // the bytes of the read instruction written just before
  kCardIdentifier = 0x33,  // the UID, or the card number once Read EMV Card Number ran
};

enum class MifareKeyType : std::uint8_t { kKeyA = 0x60, kKeyB = 0x61 };
using MifareKey = std::array<std::uint8_t, 6>;

// Keys typed after the card data, as keyboard usage ids (Enter is the keypad's).
namespace key_usage {
inline constexpr std::uint8_t kEnter = 0x58;
inline constexpr std::uint8_t kTab = 0x2B;
inline constexpr std::uint8_t kSpace = 0x2C;
}  // namespace key_usage

enum class NumberFormat { kDecimal, kHexadecimal, kAscii };

// Only the hexadecimal format byte carries the byte order and the letter case.
std::uint8_t FormatByte(NumberFormat format, bool forward, bool capital);

ScriptInstruction ResetCpuCard();
ScriptInstruction ReadEmvCardNumber();
ScriptInstruction ReadMifareBlock(std::uint8_t block, MifareKeyType keyType, const MifareKey& key);
ScriptInstruction ReadUltralightBlock(std::uint8_t page);
ScriptInstruction ReadSrixBlock(std::uint8_t block);
ScriptInstruction ReadIso15693Block(std::uint8_t block);
ScriptInstruction OutputInfo(DataSource source, std::uint8_t formatByte, std::uint8_t position,
                             std::uint8_t count);
ScriptInstruction OutputReverse(DataSource source, std::uint8_t position, std::uint8_t count);
// Always works on the card identifier; position and count are in bits.
ScriptInstruction OutputBits(std::uint8_t position, std::uint8_t count);
ScriptInstruction OutputKeyValue(std::uint8_t key);

// Writes one instruction with Load Script; ok only when the reader echoed the command code.
// An instruction too long for one report is refused (bad input) without sending anything.
reader_link::Outcome LoadScriptInstruction(reader_link::HidDevice& device,
                                           std::span<const std::uint8_t> instruction);

}  // namespace tavrix
