/*
 * Pins down how CountScripts and ReadNextScript parse a text of S command lines, R response lines
 * and comments. ReadNextScript takes the text by reference and moves it past what was read, so
 * repeated calls walk through it script by script. A call turns a first record into the frame and
 * a later response record into the expected bytes. The tables hold the edge cases of both steps,
 * and FrameData checks a frame's structure before its data is compared.
 */
#include "script_files/script_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "reader_link/reader_frame.h"

namespace tavrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The data bytes a frame carries, or nullopt for the all-zero frame.
std::optional<Bytes> FrameData(const reader_link::Report& frame) {
  // An all-zero frame stands for a command line that gave no usable data. The script still counts
  // as read, which is different from ReadNextScript returning nothing.
  if (frame == reader_link::Report{}) return std::nullopt;
  const auto length = reader_link::FrameLength(frame);
  // The length is the number of data bytes plus 4: 5 means one data byte, and 63 means 59, the
  // most that ReadNextScript accepts.
  EXPECT_GE(length, 5u);
  EXPECT_LE(length, 63u);
  EXPECT_EQ(frame[3], 0x00);
  EXPECT_EQ(frame[4], 0xE4);
  // The check byte at index length + 1 is the XOR of the bytes from index 1 up to it, so XOR over
  // the range that includes it gives 0.
  EXPECT_EQ(reader_link::XorCheckByte(frame.data() + 1, length + 1u), 0) << "check byte";
  for (std::size_t i = length + 2u; i < frame.size(); ++i) EXPECT_EQ(frame[i], 0) << i;
  return Bytes(frame.begin() + 5, frame.begin() + 1 + length);
}

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(CountScripts, CountsCommandRecords) {
  struct Case {
    std::string text;
    std::size_t count;
  };
  // Only the head of a line decides, not its payload: a bare S counts as a command. The count
  // stops at 4,000, so 4,001 such lines give 4000.
  const Case cases[] = {
      {"", 0},
      {"S001:01\nR001:00E4\nS002:02\nR002:00E4\n", 2},
      {"\nS001:01\r\n", 1},             // a blank line before does not hide it
      {"S001:01", 1},                   // last line without its line feed
      {"/S01:01\n s\n xS\n// S\n", 1},  // the reader's slash rule: /S is a command record
      {"/S01:0A\n/R01:00E4\nS001:0B\nR001:00E4\n", 2},
      {Repeat("S\n", 4001), 4000},
      {Repeat("R\n", 10), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CountScripts(c.text), c.count) << c.text;
}

TEST(ReadNextScript, ReadsRecords) {
  const std::string comment300 = "//" + std::string(297, 'c') + "\n";
  // No line feed ends this comment. The S001:05 put after it is found only because the cut makes
  // it the start of a new line.
  const std::string longComment = "//" + std::string(1023, 'x');  // cut after 1,025 characters
  struct Case {
    std::string name;
    std::string text;
    std::optional<Bytes> data;  // nullopt: the all-zero frame
    Bytes expected;
    std::string rest;
  };
  // An odd number of digits empties the command's frame, but in a response it is padded in front,
  // so ABC becomes 0A BC. The 121-digit command shows that the odd count is noticed before the
  // size limit, since 120 digits fail the script.
  const Case cases[] = {
      {"crlf", "// one\r\nS001:01 02 03\r\nR001:00E4\r\nS", Bytes{1, 2, 3}, {0x00, 0xE4}, "S"},
      {"lf", "// one\nS001:01 02 03\nR001:00E4\nS", Bytes{1, 2, 3}, {0x00, 0xE4}, "S"},
      {"blanks in payloads", "S001:0 1\t02 \nR001:0 0\tE 4\n", Bytes{1, 2}, {0x00, 0xE4}, ""},
      {"lower case", "S001:ab cd\nR001:00e4\n", Bytes{0xAB, 0xCD}, {0x00, 0xE4}, ""},
      {"odd command digits", "S001:ABC\nR001:0000\n", std::nullopt, {0, 0}, ""},
      {"odd command digits beyond one report",
       "S001:" + std::string(121, 'F') + "\nR001:0000\n",
       std::nullopt,
       {0, 0},
       ""},
      {"odd response digits", "S001:01\nR001:ABC\n", Bytes{1}, {0x0A, 0xBC}, ""},
      {"slash records", "/S01:0A\n/R01:00E4\n", Bytes{0x0A}, {0x00, 0xE4}, ""},
      {"slash shifts the colon", "/S001:0A\nR001:00\n", std::nullopt, {0x00}, ""},
      {"no colon", "S0010A0B\nR001:00\n", std::nullopt, {0x00}, ""},
      {"short head", "S01\nR001:00\n", std::nullopt, {0x00}, ""},
      {"empty payload", "S001: \t\r\nR001:00\n", std::nullopt, {0x00}, ""},
      {"response first", "R001:11\n// x\nR001:22\nS", std::nullopt, {0x22}, "S"},
      {"commands skipped in phase 2", "S001:01\nS001:02\nR001:00E4\n", Bytes{1}, {0x00, 0xE4}, ""},
      {"comments and blank lines",
       "\n//S001:99\nrubbish\nS001:01\n\n// r\nR001:00E4\n",
       Bytes{1},
       {0x00, 0xE4},
       ""},
      {"300-char comment before", comment300 + "S001:01\nR001:00E4\n", Bytes{1}, {0x00, 0xE4}, ""},
      {"overlong line cut", longComment + "S001:05\nR001:00E4\n", Bytes{5}, {0x00, 0xE4}, ""},
      {"59 data bytes",
       "S001:" + std::string(118, 'F') + "\nR001:00E4\n",
       Bytes(59, 0xFF),
       {0x00, 0xE4},
       ""},
      {"62 expected bytes", "S001:01\nR001:" + std::string(123, '1') + "\n", Bytes{1},
       [] {
         // 123 digits are padded to 124, which makes 62 bytes with 01 as the first.
         Bytes b(62, 0x11);
         b[0] = 0x01;
         return b;
       }(),
       ""},
      {"response without line feed", "S001:01\nR001:00E4", Bytes{1}, {0x00, 0xE4}, ""},
      {"255-char response line at the end, with no line feed",
       "S001:01\nR001:00E4" + std::string(246, ' '),
       Bytes{1},
       {0x00, 0xE4},
       ""},
      {"256-char response line",
       "S001:01\nR001:00E4" + std::string(246, ' ') + "\n",
       Bytes{1},
       {0x00, 0xE4},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string_view text = c.text;
    const auto script = ReadNextScript(text);
    ASSERT_TRUE(script);
    EXPECT_EQ(FrameData(script->frame), c.data);
    EXPECT_EQ(script->expected, c.expected);
    EXPECT_EQ(text, c.rest);
  }
}

TEST(ReadNextScript, FrameLayout) {
  std::string_view text = "S001:01 02 03\r\nR001:00E4\r\n";
  const auto script = ReadNextScript(text);
  ASSERT_TRUE(script);
  reader_link::Report frame{};
  // Three data bytes give the length 3 + 4 = 7. The check byte is 07 ^ E4 = E3, because 01 ^ 02 ^
  // 03 is 0.
  const Bytes head = {0x00, 0x00, 0x07, 0x00, 0xE4, 0x01, 0x02, 0x03, 0xE3};
  std::copy(head.begin(), head.end(), frame.begin());
  EXPECT_EQ(script->frame, frame);
}

TEST(ReadNextScript, FailsTheScript) {
  const std::string comment300 = "//" + std::string(297, 'c') + "\n";
  struct Case {
    std::string name;
    std::string text;
  };
  // Several cases lie one step past an accepted one: a response line may have 256 characters with
  // its line feed, but only 255 without. The 2,000-digit command is cut to 1,020 digits, an even
  // number, so it fails as too long instead of giving the all-zero frame.
  const Case cases[] = {
      {"empty text", ""},
      {"only comments", "// a\n// b\n"},
      {"command without line feed", "S001:01"},
      {"no response record", "S001:01\n// end\n"},
      {"256-char response line at the end, with no line feed",
       "S001:01\nR001:00E4" + std::string(247, ' ')},
      {"300-char comment in phase 2", "S001:01\n" + comment300 + "R001:00E4\n"},
      {"257-char response line", "S001:01\nR001:00E4" + std::string(247, ' ') + "\n"},
      {"60 data bytes", "S001:" + std::string(120, 'F') + "\nR001:00E4\n"},
      {"cut command still too long", "S001:" + std::string(2000, 'F') + "\nR001:00E4\n"},
      {"63 expected bytes", "S001:01\nR001:" + std::string(125, '1') + "\n"},
      {"empty response payload", "S001:01\nR001: \t\r\n"},
      {"response shorter than its head", "S001:01\nR01\n"},
  };
  for (const auto& c : cases) {
    std::string_view text = c.text;
    EXPECT_FALSE(ReadNextScript(text)) << c.name;
  }
}

TEST(ReadNextScript, ConsumesOneScriptPerCall) {
  std::string_view text = "S001:01\nR001:00E4\n// between\nS002:02\nR002:00E4\n// tail\n";
  const auto first = ReadNextScript(text);
  const auto second = ReadNextScript(text);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(FrameData(first->frame), Bytes{1});
  EXPECT_EQ(FrameData(second->frame), Bytes{2});
  EXPECT_EQ(text, "// tail\n");
  // A failed read consumes text too: the search for a command runs through the last comment and
  // leaves nothing.
  EXPECT_FALSE(ReadNextScript(text));
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace tavrix
