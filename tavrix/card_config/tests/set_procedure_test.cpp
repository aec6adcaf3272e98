/*
 * Runs the whole Set procedure against a simulated reader and compares every report it logged, in
 * order, with an expected script. RunSet builds a fresh simulator and device table for each run
 * and copies the results out; Check compares them with one table row and works out the failure
 * kind the row must give. The small builders make valid inputs and expected lines, so a row states
 * only what it changes. Later tests cover a reader that cannot be opened, the scripts left in the
 * reader, and SendOutputInstructions called directly.
 */
#include "card_config/set_procedure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reader_link/reader_frame.h"
#include "reader_sim/sim_backend.h"

namespace tavrix {
namespace {

using reader_link::Report;

// Takes a pointer and a count because callers print a slice from the middle of a report.
std::string HexBytes(const std::uint8_t* data, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", data[i]);
    text += buf;
  }
  return text;
}

// Empty when the report is a well-formed command frame, otherwise what is wrong with it.
std::string FrameFault(const Report& r) {
  // L counts the bytes from index 2 to the check byte at L + 1. A command code without data gives
  // 4, and 63 puts the check byte at index 64, the last of the report. Testing this range first
  // also keeps the loops below inside the report.
  const std::uint16_t length = reader_link::FrameLength(r);
  if (r[0] != 0 || r[3] != 0 || length < 4 || length > 63) return "bad header";
  std::uint8_t x = 0;
  // The check byte is included in the sum, so a correct frame comes out as zero, for example 06 ^
  // E4 ^ 2A ^ C8 ^ 00 = 0.
  for (std::size_t i = 1; i <= length + 1u; ++i) x = static_cast<std::uint8_t>(x ^ r[i]);
  if (x != 0) return "bad check byte";
  for (std::size_t i = length + 2u; i < r.size(); ++i) {
    if (r[i] != 0) return "non-zero byte after the check byte";
  }
  return "";
}

// A snapshot of one run that stays valid after the simulator inside RunSet is gone. It is a
// different type from reader_link::Outcome, which is written with its namespace in these tests.
struct Outcome {
  std::string message;
  reader_link::FailureKind kind = reader_link::FailureKind::kNone;
  std::string reason;
  std::vector<std::string> sent;  // code and data of every output report, as hex
  std::vector<std::uint32_t> waits;
  std::size_t openHandles = 0;
  std::size_t scriptsHeld = 0;
  bool started = false;
};

Outcome RunSet(const SetInputs& inputs, reader_sim::SimFaults faults = {}) {
  reader_sim::SimBackend sim;
  sim.AddReader(faults);
  reader_link::DeviceTable table;
  // The table has to be filled before DefaultChoice picks a reader from it.
  RefreshReaders(sim, table);
  reader_link::RecordingSleeper sleeper;
  Outcome outcome;
  const reader_link::Outcome result =
      RunSetProcedure({sim, table, reader_link::DefaultChoice(table), sleeper}, inputs);
  // Success is said by the flag, and only with the success message.
  EXPECT_EQ(result.ok, result.message == kMsgSetConfigSuccess) << result.message;
  outcome.message = result.message;
  outcome.kind = result.kind;
  outcome.reason = result.reason;
  sim.WithReader(0, [&](reader_sim::SimReaderModel& m) {
    for (const auto& r : m.outputLog) {
      const std::string fault = FrameFault(r);
      // The command code starts at byte 4, and L - 3 is the size of code plus data: L = 6 gives
      // the three bytes E4 2A C8. A faulty frame puts its fault text into the list instead, so it
      // can't match an expected line, and its length is never used for slicing.
      outcome.sent.push_back(
          fault.empty() ? HexBytes(r.data() + 4, reader_link::FrameLength(r) - 3u) : fault);
    }
    outcome.scriptsHeld = m.scripts.size();
    outcome.started = m.started;
  });
  outcome.waits = sleeper.waits;
  outcome.openHandles = sim.OpenHandleCount();
  return outcome;
}

const std::string kDel = "E3 A5 01";
const std::string kStart = "E5 A5 01";
// The leading blank lets this follow a block number directly. 60 marks KeyA, and the six FF bytes
// are the key that SetInputs holds when a test types none.
const std::string kKeyFF = " 60 FF FF FF FF FF FF";

// Masking to one byte keeps the text at two digits, which the buffer relies on.
std::string Byte(unsigned b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b & 0xFFu);
  return buf;
}
std::string Mifare(unsigned block) {
  return "E4 51 " + Byte(block) + kKeyFF;
}
std::string Read(unsigned code, unsigned block) {
  return "E4 " + Byte(code) + " " + Byte(block);
}
// The 22 stands for capital hexadecimal in forward order, so this fits block output in the default
// format only. Rows with another format spell their bytes out.
std::string Out(unsigned position, unsigned count) {
  return "E4 31 22 " + Byte(position) + " " + Byte(count);
}

// SetInputs starts with the UID operation chosen, and WriteOperation tests that flag first, so
// each card builder must clear it or its own flags would have no effect. Start position 0, length
// 0, KeyA and key-block skipping stay at their defaults.
SetInputs MifareOne(std::string start, std::string count) {
  SetInputs in;
  in.uid = false;
  in.iso14443aData = true;
  in.mifareOne = true;
  in.mifareOneBlocks = {std::move(start), std::move(count)};
  return in;
}
SetInputs Ultralight(std::string start, std::string count) {
  SetInputs in;
  in.uid = false;
  in.iso14443aData = true;
  in.ultralight = true;
  in.ultralightBlocks = {std::move(start), std::move(count)};
  return in;
}
SetInputs Srix(std::string start, std::string count) {
  SetInputs in;
  in.uid = false;
  in.iso14443bData = true;
  in.srixSelected = true;
  in.srixBlocks = {std::move(start), std::move(count)};
  return in;
}
// ISO15693 has no card type to choose beneath the operation, so one flag is enough here.
SetInputs Iso15693(std::string start, std::string count) {
  SetInputs in;
  in.uid = false;
  in.iso15693Data = true;
  in.iso15693Blocks = {std::move(start), std::move(count)};
  return in;
}
SetInputs Emv() {
  SetInputs in;
  in.uid = false;
  in.emvCardNumber = true;
  // The Set procedure does not change the format for EMV, so the input has to carry it to produce
  // format byte 50.
  in.format = NumberFormat::kAscii;  // the panel forces it
  return in;
}
// The inputs are taken by value, so several rows can derive from one shared base without affecting
// each other.
template <typename F>
SetInputs With(SetInputs in, F change) {
  change(in);
  return in;
}

// The defaults describe a successful run without faults; a row names a message or a fault only
// when it expects something else.
struct Case {
  const char* name;
  SetInputs inputs;
  std::vector<std::string> sent;
  std::string_view message = kMsgSetConfigSuccess;
  reader_sim::SimFaults faults = {};
};

void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  const Outcome o = RunSet(c.inputs, c.faults);
  EXPECT_EQ(o.message, c.message);
  EXPECT_EQ(o.sent, c.sent);
  // A run records exactly one wait, even when it stops at Delete Scripts or writes dozens of
  // reports.
  EXPECT_EQ(o.waits, std::vector<std::uint32_t>{500});
  EXPECT_EQ(o.openHandles, 0u);
  // A run stopped at any point, a refused Start Scripts included, must leave the reader unstarted.
  EXPECT_EQ(o.started, c.message == kMsgSetConfigSuccess);
  // The kind follows from what stopped the run: the choices, the reader's refusal, or a report
  // that did not go through (with the system's words kept).
  using reader_link::FailureKind;
  // These three faults break the transfer itself, whereas refuseNth lets the reader answer with a
  // refusal.
  const bool lost =
      c.faults.failOutputNth != 0 || c.faults.failInputNth != 0 || c.faults.vanishBeforeNth != 0;
  // The order matters: success is settled by the message, then a broken transfer, then a refusal.
  // Only a failing row without any fault is left for bad input.
  const FailureKind expected = c.message == kMsgSetConfigSuccess ? FailureKind::kNone
                               : lost                            ? FailureKind::kDeviceIo
                               : c.faults.refuseNth != 0         ? FailureKind::kReaderRefused
                                                                 : FailureKind::kBadInput;
  EXPECT_EQ(o.kind, expected) << reader_link::FailureKindName(o.kind);
  if (lost) {
    EXPECT_FALSE(o.reason.empty());
  }
}

TEST(SetProcedure, WritesTheWholeScript) {
  // With length 0 the byte count is blocks times unit size, cut to one byte. MifareOne 2+3 wants
  // 48 bytes; skipping block 3 moves the end from 5 to 6, so blocks 2, 4 and 5 are read. Sixteen
  // blocks give 256, which becomes 0, so the loop stops after one read with an output count of 0.
  // SRIX 255+2 from position 1 wants 8 bytes and takes 3 + 4 + 1, hence a third block.
  const Case cases[] = {
      {"window defaults", SetInputs{}, {kDel, "E4 33 22 00 00", kStart}},
      {"EMV with Enter",
       With(Emv(), [](SetInputs& in) { in.keyValueText = "Enter"; }),
       {kDel, "E4 2A C8", "E4 2B C9", "E4 33 50 00 00", "E4 30 30 58", kStart}},
      {"UID bits, decimal reverse, Space",
       With(SetInputs{},
            [](SetInputs& in) {
              // The 12 is a number of bits here. They fit in two bytes, so the reverse and the
              // Output Info both cover position 0, count 2.
              in.bitMode = true;
              in.format = NumberFormat::kDecimal;
              in.forward = false;
              in.startPositionText = "2";
              in.lengthText = "12";
              in.keyValueText = "Space";
            }),
       {kDel, "E4 43 60 02 0C 00", "E4 43 48 00 02", "E4 33 9F 00 02", "E4 30 30 2C", kStart}},
      {"MifareOne 4+2, length 0 counts both blocks",
       MifareOne("4", "2"),
       {kDel, Mifare(4), Out(0, 16), Mifare(5), Out(0, 16), kStart}},
      {"MifareOne skips the key block and stretches the range",
       MifareOne("2", "3"),
       {kDel, Mifare(2), Out(0, 16), Mifare(4), Out(0, 16), Mifare(5), Out(0, 16), kStart}},
      {"MifareOne reads the key block when told",
       With(MifareOne("2", "3"), [](SetInputs& in) { in.skipKeyBlock = false; }),
       {kDel, Mifare(2), Out(0, 16), Mifare(3), Out(0, 16), Mifare(4), Out(0, 16), kStart}},
      {"MifareOne start position 4, length 16 crosses into the second block",
       With(MifareOne("0", "2"),
            [](SetInputs& in) {
              // Position 4 leaves 16 - 4 = 12 bytes in block 0, and the remaining 16 - 12 = 4 come
              // from the start of block 1.
              in.startPositionText = "4";
              in.lengthText = "16";
            }),
       {kDel, Mifare(0), Out(4, 12), Mifare(1), Out(0, 4), kStart}},
      {"MifareOne KeyB with a typed key",
       With(MifareOne("1", "1"),
            [](SetInputs& in) {
              // Twelve hex characters in mixed case decode to six key bytes, and KeyB changes the
              // type byte from 60 to 61.
              in.keyNumText = "KeyB";
              in.keyDataText = "a0B1c2D3e4F5";
            }),
       {kDel, "E4 51 01 61 A0 B1 C2 D3 E4 F5", Out(0, 16), kStart}},
      {"MifareOne start block that is a key block: no block is the start block",
       With(MifareOne("3", "2"), [](SetInputs& in) { in.startPositionText = "5"; }),
       {kDel, Mifare(4), Out(0, 16), Mifare(5), Out(0, 16), kStart}},
      {"MifareOne across 255 with a key block skipped on the way",
       MifareOne("254", "3"),
       {kDel, Mifare(254), Out(0, 16), Mifare(0), Out(0, 16), Mifare(1), Out(0, 16), kStart}},
      {"MifareOne 16 blocks, length 0: the byte count wraps to 0",
       MifareOne("0", "16"),
       {kDel, Mifare(0), Out(0, 0), kStart}},
      {"numbers read from typed texts",
       With(MifareOne(" 4", "2abc"),
            [](SetInputs& in) {
              // Blanks and tabs inside these two texts are removed before reading, giving position
              // 12 and length 20. Block 4 then supplies 16 - 12 = 4 bytes and block 5 the other
              // 16.
              in.startPositionText = "1 2";
              in.lengthText = "\t2 0";
            }),
       {kDel, Mifare(4), Out(12, 4), Mifare(5), Out(0, 16), kStart}},
      {"text 256 reads as 0",
       With(SetInputs{}, [](SetInputs& in) { in.lengthText = "256"; }),
       {kDel, "E4 33 22 00 00", kStart}},
      {"number beyond 32 bits keeps a byte",
       With(SetInputs{}, [](SetInputs& in) { in.lengthText = "99999999999999999999"; }),
       {kDel, "E4 33 22 00 FF", kStart}},
      {"Ultralight pages 4 and 8",
       Ultralight("4", "8"),
       {kDel, Read(0x61, 4), Out(0, 16), Read(0x61, 8), Out(0, 16), kStart}},
      {"Ultralight start position 3: eight pages end the range at 29 bytes",
       With(Ultralight("0", "8"), [](SetInputs& in) { in.startPositionText = "3"; }),
       {kDel, Read(0x61, 0), Out(3, 13), Read(0x61, 4), Out(0, 16), kStart}},
      {"SRIX ends with the block range, short of the length",
       With(Srix("0", "3"), [](SetInputs& in) { in.startPositionText = "1"; }),
       {kDel, Read(0x71, 0), Out(1, 3), Read(0x71, 1), Out(0, 4), Read(0x71, 2), Out(0, 4),
        kStart}},
      {"SRIX block numbers wrap past 255",
       Srix("250", "10"),
       {kDel,      Read(0x71, 250), Out(0, 4), Read(0x71, 251), Out(0, 4), Read(0x71, 252),
        Out(0, 4), Read(0x71, 253), Out(0, 4), Read(0x71, 254), Out(0, 4), Read(0x71, 255),
        Out(0, 4), Read(0x71, 0),   Out(0, 4), Read(0x71, 1),   Out(0, 4), Read(0x71, 2),
        Out(0, 4), Read(0x71, 3),   Out(0, 4), kStart}},
      {"past 255 only the byte count ends the loop, one block beyond the count",
       With(Srix("255", "2"), [](SetInputs& in) { in.startPositionText = "1"; }),
       {kDel, Read(0x71, 255), Out(1, 3), Read(0x71, 0), Out(0, 4), Read(0x71, 1), Out(0, 1),
        kStart}},
      {"ISO15693, decimal reverse, length cut in the second block",
       With(Iso15693("1", "2"),
            [](SetInputs& in) {
              // Length 6 takes 4 bytes from block 1 and 2 from block 2. Each block gets its own
              // reverse and Output Info, while the Tab instruction follows once after the last
              // block.
              in.format = NumberFormat::kDecimal;
              in.forward = false;
              in.lengthText = "6";
              in.keyValueText = "Tab";
            }),
       {kDel, Read(0x81, 1), "E4 41 48 00 04", "E4 31 9F 00 04", Read(0x81, 2), "E4 41 48 00 02",
        "E4 31 9F 00 02", "E4 30 30 2B", kStart}},
      {"block count 0 writes no block",
       With(Srix("5", "0"), [](SetInputs& in) { in.keyValueText = "Tab"; }),
       {kDel, "E4 30 30 2B", kStart}},
  };
  for (const auto& c : cases) Check(c);
}

// A refused position leaves the start block's read already written, so each failing row expects
// one read after Delete Scripts and no output. The limit is 16 for MifareOne and 4 for the other
// types, including Ultralight, although one Ultralight read returns 16 bytes.
TEST(SetProcedure, StartPositionLimitIsTestedAfterTheStartBlockRead) {
  // The two texts differ only in the dot before the exclamation mark. They are repeated here
  // because the constants in set_procedure.cpp are local to that file.
  const std::string_view dot =
      "Set OutPut StartPosition error, Please set the starting address in the first block.!";
  const std::string_view noDot =
      "Set OutPut StartPosition error, Please set the starting address in the first block!";
  auto at = [](SetInputs in, const char* position) {
    in.startPositionText = position;
    return in;
  };
  // Position 15 is the highest that MifareOne accepts and leaves 16 - 15 = 1 byte to output.
  const Case cases[] = {
      {"MifareOne 16", at(MifareOne("0", "2"), "16"), {kDel, Mifare(0)}, dot},
      {"MifareOne 15 is fine",
       at(MifareOne("0", "1"), "15"),
       {kDel, Mifare(0), Out(15, 1), kStart}},
      {"Ultralight 4", at(Ultralight("4", "4"), "4"), {kDel, Read(0x61, 4)}, dot},
      {"SRIX 4", at(Srix("7", "1"), "4"), {kDel, Read(0x71, 7)}, noDot},
      {"ISO15693 200", at(Iso15693("0", "1"), "200"), {kDel, Read(0x81, 0)}, noDot},
  };
  for (const auto& c : cases) Check(c);
}

// Delete Scripts goes out before any choice is looked at, so even a blank field is reported only
// after that command was sent. No row sets a fault, so Check expects kBadInput for each failing
// one.
TEST(SetProcedure, InputErrors) {
  // The member pointer selects which card type's texts to replace; `s` is the start block text and
  // `k` the block count text.
  auto startBlock = [](SetInputs in, BlockTexts SetInputs::*texts, const char* s, const char* k) {
    in.*texts = {s, k};
    return in;
  };
  // Valid as it stands, so a row built on it fails only because of the field it changes.
  const auto m1 = MifareOne("0", "1");
  // Start position and length are stripped of blanks before the empty test, so a blank start
  // position is refused. Block texts are tested as typed, so a single blank passes and reads as 0.
  // The key value is checked last, after the card instructions have been sent.
  const Case cases[] = {
      {"start position blank",
       With(SetInputs{}, [](SetInputs& in) { in.startPositionText = " \t "; }),
       {kDel},
       kMsgStartPositionErr},
      {"length empty",
       With(SetInputs{}, [](SetInputs& in) { in.lengthText = ""; }),
       {kDel},
       kMsgLengthErr},
      {"no operation",
       With(SetInputs{}, [](SetInputs& in) { in.uid = false; }),
       {kDel},
       kMsgSelectOperation},
      {"ISO14443A without card type",
       With(m1, [](SetInputs& in) { in.mifareOne = false; }),
       {kDel},
       kMsgSelectCardType},
      {"ISO14443B without SRIX",
       With(Srix("0", "1"), [](SetInputs& in) { in.srixSelected = false; }),
       {kDel},
       kMsgSelectCardType},
      {"key number in lower case",
       With(m1, [](SetInputs& in) { in.keyNumText = "keya"; }),
       {kDel},
       kMsgKeyNumErr},
      {"key data of 11 characters",
       With(m1, [](SetInputs& in) { in.keyDataText = "FFFFFFFFFFF"; }),
       {kDel},
       kMsgKeyDataLengthErr},
      {"MifareOne start block empty",
       startBlock(m1, &SetInputs::mifareOneBlocks, "", "1"),
       {kDel},
       "Mifare one StartBlock error!"},
      {"MifareOne block count empty",
       startBlock(m1, &SetInputs::mifareOneBlocks, "0", ""),
       {kDel},
       "Mifare one BlockNum error!"},
      {"Ultralight start block empty", Ultralight("", "1"), {kDel}, "Ultralight StartBlock error!"},
      {"Ultralight block count empty", Ultralight("0", ""), {kDel}, "Ultralight BlockNum error!"},
      {"SRIX start block empty", Srix("", "1"), {kDel}, "SRIX StartBlock error!"},
      {"SRIX block count empty", Srix("0", ""), {kDel}, "SRIX BlockNum error!"},
      {"ISO15693 start block empty", Iso15693("", "1"), {kDel}, "ISO15693 StartBlock error!"},
      {"ISO15693 block count empty", Iso15693("0", ""), {kDel}, "ISO15693 BlockNum error!"},
      {"blank start block is not empty: reads as 0",
       Srix(" ", "1"),
       {kDel, Read(0x71, 0), Out(0, 4), kStart}},
      {"key value in lower case, after every card instruction",
       With(m1, [](SetInputs& in) { in.keyValueText = "enter"; }),
       {kDel, Mifare(0), Out(0, 16)},
       kMsgKeyValueErr},
  };
  for (const auto& c : cases) Check(c);
}

// The fault numbers count from Delete Scripts as 1. A refused report still appears in the log,
// because the reader received it; one whose output call failed, or that came after the reader
// vanished, does not.
TEST(SetProcedure, ExchangeFailures) {
  // Decimal in reverse order puts a separate Output Reverse at exchange 2. Set passes no place for
  // the more specific message, so its refusal is reported with the Output Info text.
  const auto decimalReverse = With(SetInputs{}, [](SetInputs& in) {
    in.format = NumberFormat::kDecimal;
    in.forward = false;
  });
  const auto bits = With(SetInputs{}, [](SetInputs& in) { in.bitMode = true; });
  // This choice gives the longest run of single steps: Delete 1, Reset 2, Read EMV 3, Output Info
  // 4, Key Value 5. Each can be refused by its number.
  const auto emvEnter = With(Emv(), [](SetInputs& in) { in.keyValueText = "Enter"; });
  const Case cases[] = {
      {"Delete Scripts refused", SetInputs{}, {kDel}, kMsgDelScriptsErr, {.refuseNth = 1}},
      {"Output Info refused",
       SetInputs{},
       {kDel, "E4 33 22 00 00"},
       kMsgSetOutputInfoErr,
       {.refuseNth = 2}},
      {"Start Scripts refused",
       SetInputs{},
       {kDel, "E4 33 22 00 00", kStart},
       kMsgStartScriptsErr,
       {.refuseNth = 3}},
      {"Output Reverse refused",
       decimalReverse,
       {kDel, "E4 43 48 00 00"},
       kMsgSetOutputInfoErr,
       {.refuseNth = 2}},
      {"Output Bits refused",
       bits,
       {kDel, "E4 43 60 00 00 00"},
       kMsgSetOutputInfoErr,
       {.refuseNth = 2}},
      {"Reset CPU Card refused",
       emvEnter,
       {kDel, "E4 2A C8"},
       kMsgResetCpuCardErr,
       {.refuseNth = 2}},
      {"Read EMV Card Number refused",
       emvEnter,
       {kDel, "E4 2A C8", "E4 2B C9"},
       kMsgReadEmvErr,
       {.refuseNth = 3}},
      {"EMV output refused",
       emvEnter,
       {kDel, "E4 2A C8", "E4 2B C9", "E4 33 50 00 00"},
       kMsgSetOutputInfoErr,
       {.refuseNth = 4}},
      {"Output Key Value refused",
       emvEnter,
       {kDel, "E4 2A C8", "E4 2B C9", "E4 33 50 00 00", "E4 30 30 58"},
       kMsgSetKeyValueErr,
       {.refuseNth = 5}},
      {"Mifare read refused",
       MifareOne("0", "2"),
       {kDel, Mifare(0)},
       "Set Read Mifare block Scripts Err!",
       {.refuseNth = 2}},
      {"second Mifare read refused",
       MifareOne("0", "2"),
       {kDel, Mifare(0), Out(0, 16), Mifare(1)},
       "Set Read Mifare block Scripts Err!",
       {.refuseNth = 4}},
      {"block output refused",
       MifareOne("0", "2"),
       {kDel, Mifare(0), Out(0, 16)},
       kMsgSetOutputInfoErr,
       {.refuseNth = 3}},
      {"Ultralight read refused",
       Ultralight("0", "4"),
       {kDel, Read(0x61, 0)},
       "Set Read Ultralight Block Scripts Err!",
       {.refuseNth = 2}},
      {"SRIX read refused",
       Srix("0", "1"),
       {kDel, Read(0x71, 0)},
       "Set Read SRIX Block Scripts Err!",
       {.refuseNth = 2}},
      {"ISO15693 read refused",
       Iso15693("0", "1"),
       {kDel, Read(0x81, 0)},
       "Set Read ISO15693 Block Scripts Err!",
       {.refuseNth = 2}},
      {"output call fails", SetInputs{}, {kDel}, kMsgSetOutputInfoErr, {.failOutputNth = 2}},
      {"input call fails", SetInputs{}, {kDel}, kMsgDelScriptsErr, {.failInputNth = 1}},
      {"reader unplugged",
       SetInputs{},
       {kDel, "E4 33 22 00 00"},
       kMsgStartScriptsErr,
       {.vanishBeforeNth = 3}},
  };
  for (const auto& c : cases) Check(c);
}

TEST(SetProcedure, ReaderNotOpened) {
  reader_sim::SimBackend sim;
  sim.AddReader();
  reader_link::DeviceTable table;
  RefreshReaders(sim, table);
  reader_link::RecordingSleeper sleeper;
  // An empty choice must be turned down even though a working reader is listed.
  const auto noChoice = RunSetProcedure({sim, table, {}, sleeper}, SetInputs{});
  EXPECT_FALSE(noChoice.ok);
  EXPECT_EQ(noChoice.message, reader_link::kMsgDeviceInvalid);

  // This table names a reader that the simulator does not have, so the choice is valid but opening
  // fails.
  reader_link::DeviceTable stale;
  stale.Add(reader_link::kKindHid, "Unplugged Reader");
  const auto unplugged =
      RunSetProcedure({sim, stale, reader_link::DefaultChoice(stale), sleeper}, SetInputs{});
  EXPECT_FALSE(unplugged.ok);
  EXPECT_EQ(unplugged.message, reader_link::kMsgOpenFailure);
  // Neither attempt may wait, leave a handle open or send a report; not even Delete Scripts may
  // reach the reader that is present.
  EXPECT_TRUE(sleeper.waits.empty());
  EXPECT_EQ(sim.OpenHandleCount(), 0u);
  sim.WithReader(0, [](reader_sim::SimReaderModel& m) { EXPECT_TRUE(m.outputLog.empty()); });
}

TEST(SetProcedure, ReaderHoldsTheWrittenScripts) {
  const Outcome o = RunSet(MifareOne("4", "2"));
  // Two reads and two outputs are held; Delete Scripts and Start Scripts are commands and don't
  // count as scripts.
  EXPECT_EQ(o.scriptsHeld, 4u);
  EXPECT_TRUE(o.started);
  // A failure part-way leaves what was accepted, unstarted.
  const Outcome failed = RunSet(MifareOne("4", "2"), {.refuseNth = 4});
  // Exchange 4 is the second block's read, so only the first block's read and output were
  // accepted. Set does not clear them after the failure.
  EXPECT_EQ(failed.scriptsHeld, 2u);
  EXPECT_FALSE(failed.started);
}

// The specific message is set only when the refused instruction is not the last of its sequence.
// That covers Output Bits as well as Output Reverse, while a refused Output Info leaves the text
// empty for the caller to fill.
TEST(SendOutputInstructions, RefusedReverseIsShownBeforeTheCallersMessage) {
  struct OutputCase {
    bool bit;
    NumberFormat format;
    bool forward;
    std::uint32_t refuse;
    std::string shown;
  };
  const OutputCase cases[] = {
      {false, NumberFormat::kAscii, false, 1, std::string(kMsgSetOutputReverseErr)},
      {true, NumberFormat::kHexadecimal, true, 1, std::string(kMsgSetOutputReverseErr)},
      {true, NumberFormat::kDecimal, false, 2, std::string(kMsgSetOutputReverseErr)},
      {false, NumberFormat::kAscii, false, 2, ""},  // the Output Info itself
  };
  for (const auto& c : cases) {
    reader_sim::SimBackend sim;
    // No Delete Scripts is sent on this path, so number 1 is the first output instruction. In the
    // decimal bit row, 1 is Output Bits and 2 the reverse.
    sim.AddReader({.refuseNth = c.refuse});
    auto device = sim.Open(sim.Enumerate().at(0).path).device;
    // The device is dereferenced below, so a failed open has to end the test here.
    ASSERT_TRUE(device);
    SetInputs choices;
    choices.bitMode = c.bit;
    choices.format = c.format;
    choices.forward = c.forward;
    std::string shown;
    EXPECT_FALSE(
        SendOutputInstructions(*device, choices, DataSource::kCardIdentifier, 0, 8, &shown));
    EXPECT_EQ(shown, c.shown) << c.refuse;
    std::size_t sent = 0;
    sim.WithReader(0, [&](reader_sim::SimReaderModel& m) { sent = m.outputLog.size(); });
    EXPECT_EQ(sent, c.refuse) << "nothing is written after the refused instruction";
  }
}

}  // namespace
}  // namespace tavrix
