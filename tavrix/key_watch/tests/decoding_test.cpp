/*
 * Checks the path from key reports to text, and the key table under it. TypedText does the
 * decoding for the first two tests: it compares each report with the one before, passes the events
 * through a PressTracker and asks for the meaning of the presses. One test feeds it reports
 * written by hand, the next feeds it what the simulated reader types for choices of Set. The last
 * two look at the events of a single key and at the table's round trip.
 */
#include <gtest/gtest.h>

#include "card_config/set_procedure.h"
#include "key_watch/key_reports.h"
#include "key_watch/us_keyboard.h"
#include "reader_sim/sim_typing.h"

namespace key_watch {
namespace {

using Bytes = std::vector<std::uint8_t>;
using tavrix::NumberFormat;
using tavrix::SetInputs;

// Key reports through the input layer's rules, back to the text they mean.
std::string TypedText(const std::vector<KeyboardReport>& reports) {
  PressTracker tracker;
  std::vector<KeyPress> presses;
  // Starts with all keys up, so keys in the first report count as pressed.
  KeyboardReport before{};
  for (const auto& report : reports) {
    // All events get time 0, since only the text is compared here, not the pauses.
    for (const auto& event : ReportEvents(before, report, std::chrono::microseconds(0))) {
      if (const auto press = tracker.Take(event)) presses.push_back(*press);
    }
    // Without this step a key held over two reports would look pressed twice, and its release
    // would go unseen.
    before = report;
  }
  return MeantText(presses);
}

// Bits of a report's first byte: 1 is left Shift, 5 right Shift and 0 left Control.
constexpr std::uint8_t kShift = 0x02, kRightShift = 0x20, kControl = 0x01;

// Reports as a keyboard sends them, and the text they mean, both written by hand.
TEST(Decoding, ReportsMeanTheTextOfAUsKeyboard) {
  // An all-zero report releases whatever the one before it held.
  const KeyboardReport up{};
  // Usages start at the third byte. In the right Shift case 0x1E is the key of '1' and 0x38 that
  // of '/', so they give "!" and "?". Of the two equal 0x05 reports in a row the second changes
  // nothing, and only the one after a release adds another "b".
  const struct {
    const char* name;
    std::vector<KeyboardReport> reports;
    std::string text;
  } cases[] = {
      {"digits and Keypad Enter",
       {{0, 0, 0x1E}, up, {0, 0, 0x27}, up, {0, 0, 0x58}, up},
       "10<Enter>"},
      {"Return is Enter too", {{0, 0, 0x28}, up}, "<Enter>"},
      {"Tab and Space by name", {{0, 0, 0x2B}, up, {0, 0, 0x2C}, up}, "<Tab><Space>"},
      {"Shift in the key's report", {{kShift, 0, 0x04}, up, {0, 0, 0x04}, up}, "Aa"},
      {"right Shift held over two keys",
       {{kRightShift}, {kRightShift, 0, 0x1E}, {kRightShift}, {kRightShift, 0, 0x38}, up},
       "!?"},
      {"Shift does not change Space", {{kShift, 0, 0x2C}, up}, "<Space>"},
      {"Control is held, not typed", {{kControl, 0, 0x06}, up}, "c"},
      {"the same key twice needs a release between",
       {{0, 0, 0x05}, {0, 0, 0x05}, up, {0, 0, 0x05}, up},
       "bb"},
      {"two keys in one report", {{0, 0, 0x0B, 0x0C}, up}, "hi"},
      {"punctuation, plain and shifted",
       {{0, 0, 0x2D},
        up,
        {kShift, 0, 0x2D},
        up,
        {0, 0, 0x33},
        up,
        {kShift, 0, 0x33},
        up,
        {0, 0, 0x34},
        up,
        {kShift, 0, 0x34},
        up,
        {0, 0, 0x31},
        up,
        {kShift, 0, 0x35},
        up},
       "-_;:'\"\\~"},
      {"usages the keyboard has no key for type nothing", {{0, 0, 0x32}, up, {0, 0, 0x3A}, up}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TypedText(c.reports), c.text) << c.name;
}

// `typed` is the text expected from a card with this `uid` under these `choices`.
struct TypingCase {
  const char* name;
  SetInputs choices;
  Bytes uid;
  std::string typed;
};

// The defaults add no key after the card and take the whole identifier. With `bits` set, position
// and length count bits instead of bytes.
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

// The output choices of Set, written as Set writes them, typed by the simulated reader for a
// card and read back by the watch: two models written apart, checked against texts by hand.
TEST(Decoding, WhatSetStoresIsReadBackAsTheChoicesMean) {
  // As one number, 04A1B2C3 is 77705923, and with its bytes reversed, C3B2A104, it is 3283263748.
  // Bits 4 to 11 span the first two bytes, 04 A1, and give 4A; the first 12 bits are 04A, which is
  // 74. The first 16 reversed are A104, or 41220.
  const Bytes uid{0x04, 0xA1, 0xB2, 0xC3};
  const Bytes ascii{0x48, 0x65, 0x7E, 0x21, 0x3F};  // "He~!?"
  const auto hex = NumberFormat::kHexadecimal;
  const auto dec = NumberFormat::kDecimal;
  const auto asc = NumberFormat::kAscii;
  // Asks for card data in place of the UID. The simulated card holds a UID only, so the expected
  // text is empty.
  SetInputs iso14443a;
  iso14443a.uid = false;
  iso14443a.iso14443aData = true;
  iso14443a.mifareOne = true;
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
    // Refused choices leave no instructions worth typing, so the test ends here and shows the
    // message.
    ASSERT_TRUE(set.ok) << c.name << ": " << set.message;
    EXPECT_EQ(TypedText(reader_sim::TypeCard(set.instructions, c.uid).reports), c.typed) << c.name;
  }
}

// Pins the order within one report: the modifier's event comes before the key's, with the same
// time. Were the letter first, it would be read before Shift is known to be down. The release
// keeps that order too.
TEST(Decoding, ShiftGoesWithItsKeyAndAReleaseMakesTheSameKeyNew) {
  const KeyboardReport pressed{kShift, 0, 0x04};
  const auto down = ReportEvents(KeyboardReport{}, pressed, std::chrono::microseconds(5));
  // Stops before the indexing below if an event is missing.
  ASSERT_EQ(down.size(), 2u);
  EXPECT_EQ(down[0], (KeyEvent{42, KeyAction::kPress, std::chrono::microseconds(5)}));
  EXPECT_EQ(down[1], (KeyEvent{30, KeyAction::kPress, std::chrono::microseconds(5)}));
  const auto up = ReportEvents(pressed, KeyboardReport{}, std::chrono::microseconds(6));
  ASSERT_EQ(up.size(), 2u);
  EXPECT_EQ(up[0], (KeyEvent{42, KeyAction::kRelease, std::chrono::microseconds(6)}));
  EXPECT_EQ(up[1], (KeyEvent{30, KeyAction::kRelease, std::chrono::microseconds(6)}));
}

// '?', for instance, becomes usage 0x38, code 53 with Shift, and that code with Shift must give
// '?' again. A character missing from the rows, or present twice with different keys, shows up
// here by its number.
TEST(UsKeyboard, EveryPrintableCharacterRoundTrips) {
  for (int c = 0x20; c <= 0x7E; ++c) {
    const auto key = UsKeyForChar(static_cast<char>(c));
    ASSERT_TRUE(key) << c;
    EXPECT_EQ(CodeForUsage(key->usage), key->code) << c;
    EXPECT_EQ(UsCharForCode(key->code, key->shift), static_cast<char>(c)) << c;
  }
  // A control character that no row holds has no key.
  EXPECT_FALSE(UsKeyForChar('\x01'));
  // The reader's Enter is the keypad's.
  EXPECT_EQ(CodeForUsage(0x58), kCodeKeypadEnter);
  // Both Enter keys give '\r', although looking up '\r' finds the main one.
  EXPECT_EQ(UsCharForCode(kCodeKeypadEnter, false), '\r');
}

}  // namespace
}  // namespace key_watch
