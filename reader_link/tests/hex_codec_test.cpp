/*
 * Pins the conversion between hex text and bytes in both directions, from the arithmetic on one
 * pair of characters up to whole texts. Characters that are not hex digits still give a fixed byte
 * instead of an error.
 */
#include "reader_link/hex_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace reader_link {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HexCodec, PairArithmeticMatchesTheWorkedTable) {
  struct Case {
    char hi, lo;
    std::uint8_t byte;
  };
  // Characters above '9' count from 'A' as 10 and the result is cut to 8 bits: 'G' is 16, so
  // 'G','0' gives 256, cut to 0x00. The halves are added, not OR-ed: '1','G' is 16 + 16 = 0x20.
  // '\xFF' has to count as 255, not -1, to give 0x80.
  const Case cases[] = {{'G', '0', 0x00}, {'0', 'G', 0x10}, {'1', 'G', 0x20},   {'G', 'G', 0x10},
                        {'Z', 'Z', 0x53}, {':', ':', 0x33}, {'0', '/', 0xFF},   {'/', '0', 0xF0},
                        {'A', 'F', 0xAF}, {'0', '9', 0x09}, {'\xFF', '0', 0x80}};
  for (const auto& c : cases) {
    EXPECT_EQ(HexCodec::HexPairToByte(c.hi, c.lo), c.byte) << c.hi << c.lo;
  }
}

TEST(HexCodec, TextToBytes) {
  struct Case {
    std::string text;
    Bytes bytes;
  };
  // With an odd count of characters the first one makes a byte of its own, so "abc" is 0A BC.
  const Case cases[] = {
      {"5", {0x05}},
      {"abc", {0x0A, 0xBC}},
      {"E003", {0xE0, 0x03}},
      {"e003", {0xE0, 0x03}},
      {"FFFFFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"G0", {0x00}},
      {"0/", {0xFF}},
      {"E0 03", {0x0E, 0xF0, 0x03}},  // the blank counts: callers strip blanks first
  };
  for (const auto& c : cases) {
    Bytes out;
    ASSERT_TRUE(SharedHexCodec().HexTextToBytes(c.text, out)) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

TEST(HexCodec, EmptyTextFailsAndLeavesOutputUntouched) {
  Bytes out{1, 2, 3};
  EXPECT_FALSE(SharedHexCodec().HexTextToBytes("", out));
  EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

TEST(HexCodec, BytesToText) {
  const std::uint8_t bytes[] = {0x00, 0x5A, 0xFF, 0x0A};
  EXPECT_EQ(SharedHexCodec().BytesToHexText(bytes, 3), "005AFF");
  EXPECT_EQ(SharedHexCodec().BytesToHexText(bytes + 3, 1), "0A");
  EXPECT_EQ(SharedHexCodec().BytesToHexText(nullptr, 5), "");
  EXPECT_EQ(SharedHexCodec().BytesToHexText(bytes, 0), "");
}

TEST(HexCodec, RoundTripOfEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const auto pair = HexCodec::ByteToHexPair(static_cast<std::uint8_t>(b));
    EXPECT_EQ(HexCodec::HexPairToByte(pair[0], pair[1]), b);
  }
}

}  // namespace
}  // namespace reader_link
