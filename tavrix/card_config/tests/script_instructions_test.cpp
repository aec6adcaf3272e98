/*
 * Pins down the exact bytes of script instructions, first as single instructions framed by
 * LoadScriptInstruction, then as the sequences that OutputInstructions picks for a set of choices.
 * The framing tests run against a fake device with a fixed answer and inspect the report it
 * recorded and the accept or reject result. The sequence tests need no device and compare hex
 * text. Expected bytes are written out as literals, so a changed code, field order or check byte
 * shows up as a failing row.
 */
#include "card_config/script_instructions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_config/set_procedure.h"

namespace tavrix {
namespace {

using Bytes = std::vector<std::uint8_t>;
using reader_link::Report;

// A device that records what it is sent and always gives the same answer.
class FixedAnswerDevice final : public reader_link::HidDevice {
 public:
  // Byte 4 of an answer carries the echoed command code. The other bytes, length and check byte
  // included, stay zero here, so the tests also show that acceptance does not depend on them.
  explicit FixedAnswerDevice(std::uint8_t echoedCode) { answer[4] = echoedCode; }
  reader_link::Outcome SendOutputReport(const Report& report) override {
    sent.push_back(report);
    return reader_link::Outcome::Success({});
  }
  reader_link::Outcome GetInputReport(Report& report) override {
    report = answer;
    return reader_link::Outcome::Success({});
  }
  Report answer{};
  std::vector<Report> sent;
};

// A frame is a zero byte, two length bytes, another zero, code 0xE4, the instruction and a check
// byte. The length L is the instruction size plus 4, so two instruction bytes give 6 and put the
// check byte at index L + 1 = 7. The check byte brings the XOR from byte 1 onwards to zero: for
// Ultralight page 4, 06 ^ E4 ^ 61 ^ 04 = 87.
TEST(ScriptInstructions, LoadScriptFramesByteForByte) {
  const MifareKey key{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  struct Case {
    const char* what;
    ScriptInstruction instruction;
    Bytes head;  // report bytes 0 ... L + 1; the rest must be zero
  };
  const Case cases[] = {
      {"Reset CPU Card", ResetCpuCard(), {0, 0, 6, 0, 0xE4, 0x2A, 0xC8, 0x00}},
      {"Read EMV Card Number", ReadEmvCardNumber(), {0, 0, 6, 0, 0xE4, 0x2B, 0xC9, 0x00}},
      {"Ultralight page 4", ReadUltralightBlock(4), {0, 0, 6, 0, 0xE4, 0x61, 0x04, 0x87}},
      {"SRIX block 0", ReadSrixBlock(0), {0, 0, 6, 0, 0xE4, 0x71, 0x00, 0x93}},
      {"ISO15693 block 0", ReadIso15693Block(0), {0, 0, 6, 0, 0xE4, 0x81, 0x00, 0x63}},
      {"Output Info block 16",
       OutputInfo(DataSource::kBlockData, 0x22, 0, 16),
       {0, 0, 8, 0, 0xE4, 0x31, 0x22, 0x00, 0x10, 0xEF}},
      {"Output Info identifier",
       OutputInfo(DataSource::kCardIdentifier, 0x22, 0, 0),
       {0, 0, 8, 0, 0xE4, 0x33, 0x22, 0x00, 0x00, 0xFD}},
      {"Output Info decimal",
       OutputInfo(DataSource::kBlockData, 0x9F, 0, 16),
       {0, 0, 8, 0, 0xE4, 0x31, 0x9F, 0x00, 0x10, 0x52}},
      {"Output Reverse block",
       OutputReverse(DataSource::kBlockData, 0, 16),
       {0, 0, 8, 0, 0xE4, 0x41, 0x48, 0x00, 0x10, 0xF5}},
      {"Output Bits", OutputBits(0, 32), {0, 0, 9, 0, 0xE4, 0x43, 0x60, 0x00, 0x20, 0x00, 0xEE}},
      {"Enter", OutputKeyValue(key_usage::kEnter), {0, 0, 7, 0, 0xE4, 0x30, 0x30, 0x58, 0xBB}},
      {"Tab", OutputKeyValue(key_usage::kTab), {0, 0, 7, 0, 0xE4, 0x30, 0x30, 0x2B, 0xC8}},
      {"Space", OutputKeyValue(key_usage::kSpace), {0, 0, 7, 0, 0xE4, 0x30, 0x30, 0x2C, 0xCF}},
      {"Mifare KeyB",
       ReadMifareBlock(9, MifareKeyType::kKeyB, key),
       {0, 0, 13, 0, 0xE4, 0x51, 0x09, 0x61, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xD1}},
  };
  for (const auto& c : cases) {
    FixedAnswerDevice device(0xE4);
    EXPECT_TRUE(LoadScriptInstruction(device, c.instruction)) << c.what;
    // The next line indexes the first report, so a missing one has to end the test here.
    ASSERT_EQ(device.sent.size(), 1u) << c.what;
    const Report& r = device.sent[0];
    EXPECT_EQ(Bytes(r.begin(), r.begin() + c.head.size()), c.head) << c.what;
    // The report is 65 bytes long whatever the instruction size, and everything after the check
    // byte must be padding.
    EXPECT_EQ(Bytes(r.begin() + c.head.size(), r.end()), Bytes(65 - c.head.size(), 0)) << c.what;
  }
}

TEST(ScriptInstructions, OnlyAnEchoOfLoadScriptIsAccepted) {
  // 0xE3 and 0xE5 are the codes of Delete Scripts and Start Scripts, so even an echo of a
  // neighbouring command must be refused.
  for (const std::uint8_t code : {std::uint8_t{0x00}, std::uint8_t{0xE3}, std::uint8_t{0xE5}}) {
    FixedAnswerDevice device(code);
    EXPECT_FALSE(LoadScriptInstruction(device, ResetCpuCard())) << int{code};
  }
  FixedAnswerDevice device(0xE4);
  // 60 bytes would give L = 64 and a check byte at index 65, one past the end of the report. 59
  // bytes give L = 63 and end exactly at index 64.
  EXPECT_FALSE(LoadScriptInstruction(device, Bytes(60, 0x11)));
  EXPECT_TRUE(device.sent.empty()) << "an instruction longer than one report is not sent";
  EXPECT_TRUE(LoadScriptInstruction(device, Bytes(59, 0x11)));
}

TEST(ScriptInstructions, FormatByte) {
  struct Case {
    NumberFormat format;
    bool forward, capital;
    std::uint8_t byte;
  };
  // Hexadecimal starts from 0x20, adds 0x02 for capitals and 0x08 for reversed order. Decimal and
  // ASCII give one fixed byte whatever the flags, which is why their reversal needs an instruction
  // of its own.
  const Case cases[] = {
      {NumberFormat::kHexadecimal, true, false, 0x20},
      {NumberFormat::kHexadecimal, true, true, 0x22},
      {NumberFormat::kHexadecimal, false, false, 0x28},
      {NumberFormat::kHexadecimal, false, true, 0x2A},
      {NumberFormat::kDecimal, false, true, 0x9F},
      {NumberFormat::kDecimal, true, false, 0x9F},
      {NumberFormat::kAscii, true, true, 0x50},
      {NumberFormat::kAscii, false, false, 0x50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatByte(c.format, c.forward, c.capital), c.byte)
        << static_cast<int>(c.format) << c.forward << c.capital;
  }
}

std::string Hex(const std::vector<ScriptInstruction>& instructions) {
  std::string text;
  for (const auto& instruction : instructions) {
    if (!text.empty()) text += "; ";
    for (std::size_t i = 0; i < instruction.size(); ++i) {
      char buf[4];
      // A blank, two digits and the terminator fill the four-byte buffer exactly.
      std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", instruction[i]);
      text += buf;
    }
  }
  return text;
}

TEST(OutputInstructions, ByChoice) {
  struct Case {
    NumberFormat format;
    bool forward, capital, bit;
    DataSource source;
    std::uint8_t position, count;
    const char* expected;
  };
  constexpr auto kHex = NumberFormat::kHexadecimal;
  constexpr auto kDec = NumberFormat::kDecimal;
  constexpr auto kAsc = NumberFormat::kAscii;
  constexpr auto kId = DataSource::kCardIdentifier;
  constexpr auto kBlock = DataSource::kBlockData;
  // In bit mode the count is in bits and is rounded up to bytes for the instructions that follow:
  // 12 bits give (12 + 7) / 8 = 2 bytes, 8 give 1, 9 give 2 and 255 give 32, shown as 20. Their
  // position becomes 0, because Output Bits has already applied the typed one.
  const Case cases[] = {
      {kHex, true, true, false, kId, 2, 12, "33 22 02 0C"},
      {kHex, false, false, false, kId, 2, 12, "33 28 02 0C"},
      {kDec, true, true, false, kId, 2, 12, "33 9F 02 0C"},
      {kDec, false, true, false, kId, 2, 12, "43 48 02 0C; 33 9F 02 0C"},
      {kAsc, false, false, false, kId, 2, 12, "43 48 02 0C; 33 50 02 0C"},
      {kHex, true, true, true, kId, 2, 12, "43 60 02 0C 00; 33 22 00 02"},
      {kDec, false, true, true, kId, 2, 12, "43 60 02 0C 00; 43 48 00 02; 33 9F 00 02"},
      {kAsc, true, true, true, kId, 5, 0, "43 60 05 00 00; 33 50 00 00"},
      {kHex, true, true, true, kId, 0, 8, "43 60 00 08 00; 33 22 00 01"},
      {kHex, true, true, true, kId, 0, 9, "43 60 00 09 00; 33 22 00 02"},
      {kHex, true, true, true, kId, 0, 255, "43 60 00 FF 00; 33 22 00 20"},
      {kAsc, false, true, false, kBlock, 1, 3, "41 48 01 03; 31 50 01 03"},
      // Bit means nothing for block data, and it also suppresses the separate reverse.
      {kDec, false, true, true, kBlock, 1, 3, "31 9F 01 03"},
  };
  for (const auto& c : cases) {
    SetInputs choices;
    choices.format = c.format;
    choices.forward = c.forward;
    choices.capital = c.capital;
    choices.bitMode = c.bit;
    EXPECT_EQ(Hex(OutputInstructions(choices, c.source, c.position, c.count)), c.expected)
        << c.expected;
  }
}

}  // namespace
}  // namespace tavrix
