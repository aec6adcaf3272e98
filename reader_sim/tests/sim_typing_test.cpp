/*
 * Runs TypeCard on lists of scripts and a card's UID, with no device or clock, and checks which
 * keys would be struck. Keys folds the flat run of press and release reports into one Key per
 * stroke, so the expected keys can be written by hand. One table holds scripts that the UID alone
 * can satisfy, the other those that reach a read of card data, where typing stops and
 * needsCardData is set.
 */
#include "reader_sim/sim_typing.h"

#include <gtest/gtest.h>

#include <string>

namespace reader_sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Scripts = std::vector<Bytes>;

// One key as the reader strikes it: its usage, with Shift or not.
struct Key {
  std::uint8_t usage;
  bool shift = false;
  bool operator==(const Key&) const = default;
};

// Reports are taken two at a time, a press and then an all-zero release; a press left without its
// partner fails the last check. The checks are EXPECT because gtest's ASSERT macros need a
// function that returns void.
std::vector<Key> Keys(const TypedCard& card) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < card.reports.size(); i += 2) {
    const auto& pressed = card.reports[i];
    EXPECT_TRUE(pressed[0] == 0 || pressed[0] == 0x02) << "only left Shift is held";
    EXPECT_EQ(pressed[1], 0) << "reserved byte";
    keys.push_back({pressed[2], pressed[0] == 0x02});
    EXPECT_TRUE(i + 1 < card.reports.size() && card.reports[i + 1] == KeyboardReport{})
        << "a press is followed by a release";
  }
  return keys;
}

// The keys of a US keyboard by hand: usages of the Keyboard/Keypad page.
constexpr std::uint8_t k0 = 0x27, k1 = 0x1E, k2 = 0x1F, k3 = 0x20, k4 = 0x21, k7 = 0x24;
// Letters follow one another from A, so H is 0x04 + 7 = 0x0B.
constexpr std::uint8_t kA = 0x04, kB = 0x05, kC = 0x06, kE = 0x08, kH = 0x0B;
// Keypad Enter is a key of its own, not the main Enter, whose usage is 0x28.
constexpr std::uint8_t kKeypadEnter = 0x58, kTab = 0x2B, kSpace = 0x2C;
constexpr std::uint8_t kGrave = 0x35, kSlash = 0x38, kMinus = 0x2D;

TEST(SimTyping, OutputInstructionsTypeTheKeysTheyMean) {
  const Bytes uid{0x04, 0xA1, 0xB2, 0xC3};
  // {0x33, 0x28, 1, 2} starts at byte 1 and takes two, A1 B2, typed in reverse; a count of 0 runs
  // to the end. A 0x43 script types nothing itself but leaves its result to the 0x33 after it: the
  // first 12 bits of 04 A1 become 00 4A. The bare 0x22 and 0x26 among the keys are the digits 5
  // and 9.
  const struct {
    const char* name;
    Scripts scripts;
    Bytes uid;
    std::vector<Key> keys;
  } cases[] = {
      {"hex forward capital",
       {{0x33, 0x22, 0, 0}},
       uid,
       {{k0}, {k4}, {kA, true}, {k1}, {kB, true}, {k2}, {kC, true}, {k3}}},
      {"hex reverse small, range of two",
       {{0x33, 0x28, 1, 2}},
       uid,
       {{kB}, {k2}, {kA}, {k1}}},  // b2a1
      {"decimal then Keypad Enter",
       {{0x33, 0x9F, 0, 0}, {0x30, 0x30, 0x58}},
       uid,
       {{k7}, {k7}, {k7}, {k0}, {0x22}, {0x26}, {k2}, {k3}, {kKeypadEnter}}},  // 77705923
      {"decimal of the first byte reversed with the second",
       {{0x43, 0x48, 0, 2}, {0x33, 0x9F, 0, 2}},
       uid,
       {{k4}, {k1}, {k2}, {k2}, {k0}}},  // A104 = 41220
      {"first 12 bits in hex",
       {{0x43, 0x60, 0, 12, 0}, {0x33, 0x22, 0, 2}},
       uid,
       {{k0}, {k0}, {k4}, {kA, true}}},  // 004A
      {"ascii: shifted and plain punctuation, bytes without a key skipped",
       {{0x33, 0x50, 0, 0}, {0x30, 0x30, 0x2B}},
       Bytes{'H', 'e', 0x09, '~', '`', 0x7F, '/', '?', '-', '_', 0x80},
       {{kH, true},
        {kE},
        {kGrave, true},
        {kGrave},
        {kSlash},
        {kSlash, true},
        {kMinus},
        {kMinus, true},
        {kTab}}},
      {"start past the end: the key value alone",
       {{0x33, 0x22, 9, 0}, {0x30, 0x30, 0x2C}},
       uid,
       {{kSpace}}},
      {"unknown instructions and formats are passed over",
       {{0x99, 0x01}, {0x33, 0x22}, {0x33, 0x77, 0, 0}, {0x33, 0x20, 3, 1}},
       uid,
       {{kC}, {k3}}},
  };
  for (const auto& c : cases) {
    const auto typed = TypeCard(c.scripts, c.uid);
    EXPECT_EQ(Keys(typed), c.keys) << c.name;
    // Scripts passed over as unknown or too short must not count as reads of card data.
    EXPECT_FALSE(typed.needsCardData) << c.name;
  }
}

TEST(SimTyping, ACardWithAUidOnlyEndsAtAReadOfCardData) {
  const Bytes uid{0x12, 0x34};
  const struct {
    const char* name;
    Bytes read;
  } reads[] = {
      {"Mifare block", {0x51, 4, 0x60, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"Ultralight pages", {0x61, 4}},
      {"SRIX block", {0x71, 0}},
      {"ISO15693 block", {0x81, 0}},
      {"CPU card reset", {0x2A, 0xC8}},
      {"EMV number", {0x2B, 0xC9}},
      {"output of block data", {0x31, 0x22, 0, 16}},
      {"block data reversed", {0x41, 0x48, 0, 16}},
  };
  for (const auto& r : reads) {
    // What came before the read is typed; nothing after it.
    const auto typed = TypeCard({{0x30, 0x30, 0x2C}, r.read, {0x33, 0x22, 0, 0}}, uid);
    // The last script needs only the UID, yet it is dropped too: typing does not resume after a
    // read.
    EXPECT_EQ(Keys(typed), (std::vector<Key>{{kSpace}})) << r.name;
    EXPECT_TRUE(typed.needsCardData) << r.name;
  }
  // With no scripts the card types nothing, and that is not reported as missing card data.
  EXPECT_FALSE(TypeCard({}, uid).needsCardData);
  EXPECT_TRUE(TypeCard({}, uid).reports.empty());
}

}  // namespace
}  // namespace reader_sim
