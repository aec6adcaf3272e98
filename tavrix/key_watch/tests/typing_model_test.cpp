/*
 * Checks the model of a reader's typing from the choices made in Set to the text a card produces.
 * Choices become instructions; instructions and the card's bytes become strokes; strokes become
 * keyboard reports; and the differences between successive reports become key events, from which
 * PressTracker and MeantText recover the text. A row of the big table therefore covers that whole
 * path, while the smaller tests pin the report bytes and the US key table.
 */
#include "key_watch/typing_model.h"

#include <gtest/gtest.h>

#include "card_config/set_procedure.h"
#include "key_watch/sim_keyboard.h"
#include "key_watch/us_keyboard.h"

namespace key_watch {
namespace {

using Bytes = std::vector<std::uint8_t>;
using tavrix::NumberFormat;
using tavrix::SetInputs;

// The strokes through key reports and the input layer's rules, back to the text they mean.
std::string TypedText(const std::vector<Stroke>& strokes) {
  PressTracker tracker;
  std::vector<KeyPress> presses;
  // All zero is a report with no key down, the state before the first stroke.
  KeyboardReport before{};
  for (const auto& report : KeyReports(strokes)) {
    for (const auto& event : ReportEvents(before, report, Micros(0))) {
      if (const auto press = tracker.Take(event)) presses.push_back(*press);
    }
    // Events are the difference between two neighbouring reports. Without this step the empty
    // reports would be compared with an empty one, no release would appear, and Shift would stay
    // down after the first capital.
    before = report;
  }
  return MeantText(presses);
}

struct TypingCase {
  const char* name;
  SetInputs choices;
  Bytes uid;
  std::string typed;
};

// Position and length are passed as text. A length of "0" sets no limit, so the defaults type the
// whole UID.
SetInputs Choose(NumberFormat format, bool forward, bool capital, const char* key = "NONE",
                 const char* position = "0", const char* length = "0", bool bits = false) {
  SetInputs inputs;
  inputs.format = format;
  inputs.forward = forward;
  inputs.capital = capital;
  inputs.keyValueText = key;
  inputs.startPositionText = position;
  inputs.lengthText = length;
  inputs.bitMode = bits;
  return inputs;
}

// The output choices of Set, written as Set writes them, typed for a card.
TEST(TypingModel, OutputChoicesTypeTheUidAsTheyMean) {
  const Bytes uid{0x04, 0xA1, 0xB2, 0xC3};
  const Bytes ascii{0x48, 0x65, 0x7E, 0x21, 0x3F};  // "He~!?"
  const auto hex = NumberFormat::kHexadecimal;
  const auto dec = NumberFormat::kDecimal;
  const auto asc = NumberFormat::kAscii;
  // Asks for card data instead of the UID; TypeCard is given just the UID, so nothing is typed.
  SetInputs iso14443a;
  iso14443a.uid = false;
  iso14443a.iso14443aData = true;
  iso14443a.mifareOne = true;
  // Decimal reads the bytes as one number: 04A1B2C3 is 77705923, and reversed, C3B2A104, it is
  // 3283263748. Bits count from the top of the first byte: bits 4 to 11 of 04 A1 are 4A, and the
  // first 12 are 04A, which is 74. Reversal works on whole bytes, so the first 16 bits become
  // A104, or 41220.
  const TypingCase cases[] = {
      {"window defaults", SetInputs{}, uid, "04A1B2C3"},
      {"hex reverse small", Choose(hex, false, false), uid, "c3b2a104"},
      {"hex reverse capital, Tab", Choose(hex, false, true, "Tab"), uid, "C3B2A104<Tab>"},
      {"hex forward small, Enter", Choose(hex, true, false, "Enter"), uid, "04a1b2c3<Enter>"},
      {"decimal, Enter", Choose(dec, true, true, "Enter"), uid, "77705923<Enter>"},
      {"decimal reverse, Space", Choose(dec, false, true, "Space"), uid, "3283263748<Space>"},
      {"decimal, seven bytes", Choose(dec, true, true),
       Bytes{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, "1144738493519206"},
      {"ascii with shifted keys", Choose(asc, true, true), ascii, "He~!?"},
      {"ascii reverse", Choose(asc, false, true), ascii, "?!~eH"},
      {"ascii skips bytes without a key", Choose(asc, true, true), uid, ""},
      {"byte range", Choose(hex, true, true, "NONE", "1", "2"), uid, "A1B2"},
      {"range past the end", Choose(hex, true, true, "NONE", "3", "5"), uid, "C3"},
      {"start past the end, Enter alone", Choose(hex, true, true, "Enter", "9", "0"), uid,
       "<Enter>"},
      {"bits 4 to 11 in hex", Choose(hex, true, true, "NONE", "4", "8", true), uid, "4A"},
      {"first 12 bits in decimal", Choose(dec, true, true, "NONE", "0", "12", true), uid, "74"},
      {"first 16 bits, decimal reverse", Choose(dec, false, true, "NONE", "0", "16", true), uid,
       "41220"},
      {"block data: the card has none", iso14443a, uid, ""},
  };
  for (const auto& c : cases) {
    const auto set = tavrix::SetInstructions(c.choices);
    ASSERT_TRUE(set.ok) << c.name << ": " << set.message;
    EXPECT_EQ(TypedText(TypeCard(set.instructions, c.uid)), c.typed) << c.name;
  }
}

TEST(TypingModel, UnknownInstructionsArePassedOverAndBadFormatsTypeNothing) {
  const Bytes uid{0x12, 0x34};
  // An unknown code, a truncated Output Info, an unknown format byte, then the real one.
  const std::vector<Bytes> scripts{
      {0x99, 0x01}, {0x33, 0x22}, {0x33, 0x77, 0, 0}, {0x33, 0x22, 0, 0}, {0x30, 0x30, 0x58}};
  EXPECT_EQ(TypedText(TypeCard(scripts, uid)), "1234<Enter>");
}

TEST(TypingModel, ReportsPressThenReleaseWithShiftInTheSameReport) {
  const auto reports = KeyReports(std::vector<Stroke>{{0x04, true}, {0x04, true}});
  ASSERT_EQ(reports.size(), 4u);
  // Byte 0 holds the modifiers, with 0x02 for the left Shift; the pressed keys start at byte 2,
  // and usage 0x04 is A.
  EXPECT_EQ(reports[0], (KeyboardReport{0x02, 0, 0x04, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reports[1], KeyboardReport{});
  // The same key twice is two presses, because a release lies between them.
  const auto events = ReportEvents(reports[1], reports[2], Micros(5));
  ASSERT_EQ(events.size(), 2u);
  // Shift has to come before the letter although one report holds both; in the other order the
  // letter would be typed small.
  EXPECT_EQ(events[0], (KeyEvent{42, KeyAction::kPress, Micros(5)}));
  EXPECT_EQ(events[1], (KeyEvent{30, KeyAction::kPress, Micros(5)}));
}

TEST(UsKeyboard, EveryPrintableCharacterRoundTrips) {
  // Checks three lookups against each other: character to key, usage to code, and code with Shift
  // back to character.
  for (int c = 0x20; c <= 0x7E; ++c) {
    const auto key = UsKeyForChar(static_cast<char>(c));
    ASSERT_TRUE(key) << c;
    EXPECT_EQ(CodeForUsage(key->usage), key->code) << c;
    EXPECT_EQ(UsCharForCode(key->code, key->shift), static_cast<char>(c)) << c;
  }
  EXPECT_FALSE(UsKeyForChar('\x01'));
  // The reader's Enter is the keypad's.
  EXPECT_EQ(CodeForUsage(0x58), kCodeKeypadEnter);
  EXPECT_EQ(UsCharForCode(kCodeKeypadEnter, false), '\r');
}

}  // namespace
}  // namespace key_watch
