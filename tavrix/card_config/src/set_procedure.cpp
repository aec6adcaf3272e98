#include "card_config/set_procedure.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "reader_link/hex_codec.h"
#include "reader_link/number_text.h"
#include "reader_link/reader_frame.h"

namespace tavrix {
namespace {

using reader_link::HidDevice;
using reader_link::ReadNumberByte;

// One Load Script exchange each on a reader, or a list of what would be written.
using InstructionSink = std::function<bool(std::span<const std::uint8_t>)>;

// `failed` keeps the first refusal's outcome: the kind and the system's words of the stop.
InstructionSink ToReader(HidDevice& device, reader_link::Outcome& failed) {
  return [&device, &failed](std::span<const std::uint8_t> instruction) {
    reader_link::Outcome loaded = LoadScriptInstruction(device, instruction);
    if (!loaded && failed.kind == reader_link::FailureKind::kNone) failed = std::move(loaded);
    return loaded.ok;
  };
}

bool WriteOutputInstructions(const InstructionSink& load, const SetInputs& choices,
                             DataSource source, std::uint8_t position, std::uint8_t count,
                             std::string* shownMessage = nullptr);

bool IsDecimalOrAscii(NumberFormat format) {
  return format == NumberFormat::kDecimal || format == NumberFormat::kAscii;
}

// What a block read needs besides the block number: the MifareOne key (others ignore it).
struct ReadKey {
  MifareKeyType type = MifareKeyType::kKeyA;
  MifareKey bytes{};
};

// The values in which the four block card types differ.
struct BlockCardType {
  ScriptInstruction (*read)(std::uint8_t block, const ReadKey& key);
  std::uint8_t readUnit;            // bytes one read instruction returns
  std::uint8_t lengthUnit;          // bytes per counted block when the length is 0
  std::uint8_t step;                // block-number advance between reads
  std::uint8_t startPositionLimit;  // the start position must be below this
  bool hasKeyBlocks;                // every fourth block is a sector's key block
  BlockTexts SetInputs::*texts;
  std::string_view startBlockMessage;
  std::string_view blockNumMessage;
  std::string_view readMessage;
  std::string_view startPositionMessage;
};

constexpr std::string_view kStartPositionFirstBlockDot =
    "Set OutPut StartPosition error, Please set the starting address in the first block.!";
constexpr std::string_view kStartPositionFirstBlock =
    "Set OutPut StartPosition error, Please set the starting address in the first block!";

constexpr BlockCardType kMifareOne{
    .read = [](std::uint8_t b, const ReadKey& k) { return ReadMifareBlock(b, k.type, k.bytes); },
    .readUnit = 16,
    .lengthUnit = 16,
    .step = 1,
    .startPositionLimit = 16,
    .hasKeyBlocks = true,
    .texts = &SetInputs::mifareOneBlocks,
    .startBlockMessage = "Mifare one StartBlock error!",
    .blockNumMessage = "Mifare one BlockNum error!",
    .readMessage = "Set Read Mifare block Scripts Err!",
    .startPositionMessage = kStartPositionFirstBlockDot,
};
constexpr BlockCardType kUltralight{
    .read = [](std::uint8_t b, const ReadKey&) { return ReadUltralightBlock(b); },
    .readUnit = 16,
    .lengthUnit = 4,
    .step = 4,
    .startPositionLimit = 4,
    .hasKeyBlocks = false,
    .texts = &SetInputs::ultralightBlocks,
    .startBlockMessage = "Ultralight StartBlock error!",
    .blockNumMessage = "Ultralight BlockNum error!",
    .readMessage = "Set Read Ultralight Block Scripts Err!",
    .startPositionMessage = kStartPositionFirstBlockDot,
};
constexpr BlockCardType kSrix{
    .read = [](std::uint8_t b, const ReadKey&) { return ReadSrixBlock(b); },
    .readUnit = 4,
    .lengthUnit = 4,
    .step = 1,
    .startPositionLimit = 4,
    .hasKeyBlocks = false,
    .texts = &SetInputs::srixBlocks,
    .startBlockMessage = "SRIX StartBlock error!",
    .blockNumMessage = "SRIX BlockNum error!",
    .readMessage = "Set Read SRIX Block Scripts Err!",
    .startPositionMessage = kStartPositionFirstBlock,
};
constexpr BlockCardType kIso15693{
    .read = [](std::uint8_t b, const ReadKey&) { return ReadIso15693Block(b); },
    .readUnit = 4,
    .lengthUnit = 4,
    .step = 1,
    .startPositionLimit = 4,
    .hasKeyBlocks = false,
    .texts = &SetInputs::iso15693Blocks,
    .startBlockMessage = "ISO15693 StartBlock error!",
    .blockNumMessage = "ISO15693 BlockNum error!",
    .readMessage = "Set Read ISO15693 Block Scripts Err!",
    .startPositionMessage = kStartPositionFirstBlock,
};

// Reads the start block and block count and writes the read and output instructions for every
// block. Returns the failure message, or nothing when every instruction was accepted.
std::optional<std::string_view> WriteBlockReads(const InstructionSink& load,
                                                const SetInputs& inputs, const BlockCardType& type,
                                                const ReadKey& key, std::uint8_t position,
                                                std::uint8_t length) {
  const BlockTexts& texts = inputs.*type.texts;
  if (texts.startBlockText.empty()) return type.startBlockMessage;
  const std::uint8_t start = ReadNumberByte(texts.startBlockText);
  if (texts.blockNumText.empty()) return type.blockNumMessage;
  const std::uint8_t blocks = ReadNumberByte(texts.blockNumText);

  // A length of 0 means every byte of the counted blocks, kept in one byte like all lengths.
  if (length == 0) length = static_cast<std::uint8_t>(blocks * type.lengthUnit);

  const bool skipKeyBlocks = type.hasKeyBlocks && inputs.skipKeyBlock;
  unsigned skipped = 0;
  unsigned consumed = 0;
  // The block number is one byte and wraps from 255 to 0, while the end of the range is a
  // whole number, so a range past 255 ends by the byte count instead.
  std::uint8_t block = start;
  while (unsigned{block} < unsigned{start} + blocks + skipped) {
    if (skipKeyBlocks && block % 4 == 3) {
      ++skipped;
      block = static_cast<std::uint8_t>(block + 1);
      continue;
    }
    if (!load(type.read(block, key))) return type.readMessage;
    std::uint8_t outPosition = 0;
    std::uint8_t outCount = 0;
    // The start position applies to the start block only; its read is written before the test.
    if (block == start) {
      if (position >= type.startPositionLimit) return type.startPositionMessage;
      const unsigned rest = type.readUnit - position;
      outPosition = position;
      outCount = static_cast<std::uint8_t>(std::min<unsigned>(length, rest));
      consumed = rest;
    } else {
      outCount = static_cast<std::uint8_t>(std::min<unsigned>(type.readUnit, length - consumed));
      consumed += type.readUnit;
    }
    if (!WriteOutputInstructions(load, inputs, DataSource::kBlockData, outPosition, outCount)) {
      return kMsgSetOutputInfoErr;
    }
    if (consumed >= length) break;
    block = static_cast<std::uint8_t>(block + type.step);
  }
  return std::nullopt;
}

std::optional<std::string_view> WriteMifareOneReads(const InstructionSink& load,
                                                    const SetInputs& inputs, std::uint8_t position,
                                                    std::uint8_t length) {
  ReadKey key;
  if (inputs.keyNumText == "KeyA") {
    key.type = MifareKeyType::kKeyA;
  } else if (inputs.keyNumText == "KeyB") {
    key.type = MifareKeyType::kKeyB;
  } else {
    return kMsgKeyNumErr;
  }
  if (inputs.keyDataText.size() != key.bytes.size() * 2) return kMsgKeyDataLengthErr;
  std::vector<std::uint8_t> bytes;
  reader_link::SharedHexCodec().HexTextToBytes(inputs.keyDataText, bytes);
  std::copy_n(bytes.begin(), std::min(bytes.size(), key.bytes.size()), key.bytes.begin());
  return WriteBlockReads(load, inputs, kMifareOne, key, position, length);
}

// The card-reading and output instructions of the chosen operation.
std::optional<std::string_view> WriteOperation(const InstructionSink& load, const SetInputs& inputs,
                                               std::uint8_t position, std::uint8_t length) {
  if (inputs.uid) {
    if (!WriteOutputInstructions(load, inputs, DataSource::kCardIdentifier, position, length)) {
      return kMsgSetOutputInfoErr;
    }
    return std::nullopt;
  }
  if (inputs.emvCardNumber) {
    if (!load(ResetCpuCard())) return kMsgResetCpuCardErr;
    if (!load(ReadEmvCardNumber())) return kMsgReadEmvErr;
    if (!WriteOutputInstructions(load, inputs, DataSource::kCardIdentifier, position, length)) {
      return kMsgSetOutputInfoErr;
    }
    return std::nullopt;
  }
  if (inputs.iso14443aData) {
    if (inputs.mifareOne) return WriteMifareOneReads(load, inputs, position, length);
    if (inputs.ultralight) return WriteBlockReads(load, inputs, kUltralight, {}, position, length);
    return kMsgSelectCardType;
  }
  if (inputs.iso14443bData) {
    if (!inputs.srixSelected) return kMsgSelectCardType;
    return WriteBlockReads(load, inputs, kSrix, {}, position, length);
  }
  if (inputs.iso15693Data) return WriteBlockReads(load, inputs, kIso15693, {}, position, length);
  return kMsgSelectOperation;
}

std::optional<std::string_view> WriteKeyValue(const InstructionSink& load,
                                              const std::string& text) {
  std::uint8_t key = 0;
  if (text == "NONE") return std::nullopt;
  if (text == "Enter") {
    key = key_usage::kEnter;
  } else if (text == "Tab") {
    key = key_usage::kTab;
  } else if (text == "Space") {
    key = key_usage::kSpace;
  } else {
    return kMsgKeyValueErr;
  }
  if (!load(OutputKeyValue(key))) return kMsgSetKeyValueErr;
  return std::nullopt;
}

// Everything Set writes between Delete Scripts and Start Scripts, in order; the message where
// Set stops, or nothing.
std::optional<std::string_view> WriteChoices(const InstructionSink& load, const SetInputs& inputs) {
  const std::string positionText = reader_link::RemoveBlanksAndTabs(inputs.startPositionText);
  if (positionText.empty()) return kMsgStartPositionErr;
  const std::uint8_t position = ReadNumberByte(positionText);
  const std::string lengthText = reader_link::RemoveBlanksAndTabs(inputs.lengthText);
  if (lengthText.empty()) return kMsgLengthErr;
  const std::uint8_t length = ReadNumberByte(lengthText);

  if (const auto failure = WriteOperation(load, inputs, position, length)) return failure;
  return WriteKeyValue(load, inputs.keyValueText);
}

reader_link::Outcome RunOnOpenReader(HidDevice& device, const SetInputs& inputs) {
  using reader_link::FailureKind;
  using reader_link::Outcome;
  if (const Outcome deleted = SendDeleteScripts(device); !deleted) {
    return Outcome::Failure(deleted, kMsgDelScriptsErr);
  }
  // A choice can still be refused after the first instructions went out: the kind says
  // whether the reader or the choices stopped it.
  Outcome loadFailed = Outcome::Success({});
  if (const auto failure = WriteChoices(ToReader(device, loadFailed), inputs)) {
    return loadFailed.kind == FailureKind::kNone
               ? Outcome::Failure(FailureKind::kBadInput, *failure)
               : Outcome::Failure(loadFailed, *failure);
  }
  if (const Outcome started = SendStartScripts(device); !started) {
    return Outcome::Failure(started, kMsgStartScriptsErr);
  }
  return reader_link::Outcome::Success(std::string(kMsgSetConfigSuccess));
}

bool WriteOutputInstructions(const InstructionSink& load, const SetInputs& choices,
                             DataSource source, std::uint8_t position, std::uint8_t count,
                             std::string* shownMessage) {
  const auto instructions = OutputInstructions(choices, source, position, count);
  for (std::size_t i = 0; i < instructions.size(); ++i) {
    if (load(instructions[i])) continue;
    // Every instruction before the closing Output Info is an Output Reverse or Output Bits.
    if (i + 1 < instructions.size() && shownMessage != nullptr) {
      *shownMessage = std::string(kMsgSetOutputReverseErr);
    }
    return false;
  }
  return true;
}

}  // namespace

std::vector<ScriptInstruction> OutputInstructions(const SetInputs& choices, DataSource source,
                                                  std::uint8_t position, std::uint8_t count) {
  std::vector<ScriptInstruction> instructions;
  const bool reverseSeparately = IsDecimalOrAscii(choices.format) && !choices.forward;
  if (!choices.bitMode && reverseSeparately) {
    instructions.push_back(OutputReverse(source, position, count));
  }
  if (choices.bitMode && source == DataSource::kCardIdentifier) {
    instructions.push_back(OutputBits(position, count));
    // The bit range is cut out first; the bytes that hold it are typed from position 0.
    position = 0;
    count = static_cast<std::uint8_t>((count + 7u) / 8u);
    if (reverseSeparately) instructions.push_back(OutputReverse(source, position, count));
  }
  instructions.push_back(OutputInfo(
      source, FormatByte(choices.format, choices.forward, choices.capital), position, count));
  return instructions;
}

bool SendOutputInstructions(HidDevice& device, const SetInputs& choices, DataSource source,
                            std::uint8_t position, std::uint8_t count, std::string* shownMessage) {
  reader_link::Outcome failed = reader_link::Outcome::Success({});
  return WriteOutputInstructions(ToReader(device, failed), choices, source, position, count,
                                 shownMessage);
}

SetInstructionList SetInstructions(const SetInputs& inputs) {
  SetInstructionList result{reader_link::Outcome::Success({}), {}};
  const auto failure = WriteChoices(
      [&result](std::span<const std::uint8_t> instruction) {
        result.instructions.emplace_back(instruction.begin(), instruction.end());
        return true;
      },
      inputs);
  if (failure) {
    // Nothing refuses a listed instruction: only the choices can stop the list.
    return {reader_link::Outcome::Failure(reader_link::FailureKind::kBadInput, *failure), {}};
  }
  return result;
}

reader_link::Outcome RunSetProcedure(const ReaderAccess& access, const SetInputs& inputs) {
  auto opened = OpenChosenReader(access);
  if (!opened) return opened;
  // The device closes when `opened` goes out of scope, on every path.
  return RunOnOpenReader(*opened.device, inputs);
}

}  // namespace tavrix
