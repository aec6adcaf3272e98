#include "card_typing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace reader_sim {
namespace {

using std::chrono::microseconds;
using Bytes = std::vector<std::uint8_t>;

const DeviceClock::time_point kStart{};
DeviceClock::time_point At(long long us) {
  return kStart + microseconds(us);
}

// The UID in decimal, then Enter: what `set --format decimal --key-value Enter` stores.
const std::vector<Bytes> kDecimalEnter{{0x33, 0x9F, 0x00, 0x00}, {0x30, 0x30, 0x58}};
const Bytes kUid{0x04, 0xA1, 0xB2, 0xC3};

// The usages of the keys pressed, in order; each press must be followed by a release.
Bytes Pressed(const std::vector<KeyboardReport>& reports) {
  Bytes usages;
  for (std::size_t i = 0; i < reports.size(); i += 2) {
    usages.push_back(reports[i][2]);
    EXPECT_TRUE(i + 1 < reports.size() && reports[i + 1] == KeyboardReport{}) << i;
  }
  return usages;
}

// 7 7 7 0 5 9 2 3 Keypad-Enter: 77705923<Enter>.
const Bytes kDecimalEnterKeys{0x24, 0x24, 0x24, 0x27, 0x22, 0x26, 0x1F, 0x20, 0x58};

TEST(CardTypingTest, TypesOneStrokeAtATimeNeverFasterThanTheInterval) {
  CardTyping typing;
  ASSERT_TRUE(typing.Start(kDecimalEnter, 32, kUid, At(0)));  // 3.2 ms
  std::vector<KeyboardReport> sent;
  const auto take = [&](long long us) {
    const auto due = typing.TakeDue(At(us));
    sent.insert(sent.end(), due.begin(), due.end());
    return due.size();
  };
  // A loop that comes round on time, early and late, in time order.
  const struct {
    const char* what;
    long long at;
    int waitMs;  // what a poll may wait before the step
    std::size_t reports;
    long long sentAt = -1;  // when the kernel took the stroke, if said
  } steps[] = {
      {"the first stroke is due at once", 0, 0, 2},
      {"the next one a key interval later: 3.2 ms, cut to 3", 0, 3, 0},
      {"not before", 3199, 0, 0},
      {"due at the interval", 3200, 0, 2},
      {"the loop comes round late", 10000, 0, 2},
      {"the next is due an interval after that stroke, not after the one planned", 12000, 1, 0},
      {"so still not due at 13.1 ms", 13100, 0, 0},
      {"due at 13.2 ms; the kernel takes it only at 14 ms", 13200, 0, 2, 14000},
      {"so the next is due at 17.2 ms, not 16.4", 16400, 0, 0},
      {"due at 17.2 ms", 17200, 0, 2},
      {"the next not before 20.4 ms", 20399, 0, 0},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(typing.PollTimeoutMs(At(s.at)), s.waitMs) << s.what;
    EXPECT_EQ(take(s.at), s.reports) << s.what;
    if (s.sentAt >= 0) typing.Sent(At(s.sentAt));
  }
  // Each stroke is its key and its release.
  ASSERT_EQ(sent.size(), 10u);
  EXPECT_EQ(sent[0], (KeyboardReport{0, 0, 0x24, 0, 0, 0, 0, 0}));  // 7
  EXPECT_EQ(sent[1], KeyboardReport{});
  for (long long us = 20400; typing.typing(); us += 3200) take(us);
  EXPECT_EQ(Pressed(sent), kDecimalEnterKeys);
  EXPECT_EQ(typing.PollTimeoutMs(At(100000)), -1);
  EXPECT_TRUE(typing.TakeDue(At(100000)).empty());
}

TEST(CardTypingTest, OneCardAtATimeAndACancelEndsIt) {
  CardTyping typing;
  ASSERT_TRUE(typing.Start(kDecimalEnter, 0, kUid, At(0)));
  EXPECT_EQ(typing.TakeDue(At(0)).size(), 2u);
  // A card presented while one is typed is not typed, and the first goes on unchanged.
  EXPECT_FALSE(typing.Start({{0x33, 0x22, 0x00, 0x00}}, 0, kUid, At(1)));
  std::vector<KeyboardReport> rest;
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(typing.PollTimeoutMs(At(2)), 0) << "interval 0: every stroke due at once";
    const auto due = typing.TakeDue(At(2));
    rest.insert(rest.end(), due.begin(), due.end());
  }
  EXPECT_EQ(Pressed(rest), (Bytes{0x24, 0x24, 0x27}));  // 7 7 0

  typing.Cancel();
  EXPECT_FALSE(typing.typing());
  EXPECT_EQ(typing.PollTimeoutMs(At(3)), -1);
  EXPECT_TRUE(typing.TakeDue(At(3)).empty());
  // Once the card has ended the next one is typed.
  ASSERT_TRUE(typing.Start({{0x33, 0x22, 0x00, 0x00}}, 0, kUid, At(4)));
  std::vector<KeyboardReport> next;
  while (typing.typing()) {
    const auto due = typing.TakeDue(At(4));
    next.insert(next.end(), due.begin(), due.end());
  }
  // 0 4 A 1 B 2 C 3, the letters with Shift.
  EXPECT_EQ(Pressed(next), (Bytes{0x27, 0x21, 0x04, 0x1E, 0x05, 0x1F, 0x06, 0x20}));
  EXPECT_EQ(next[4][0], 0x02);
}

TEST(CardTypingTest, ScriptsThatTypeNothingLeaveNothingPending) {
  CardTyping typing;
  // No scripts, and a script that reads blocks the card does not have.
  for (const auto& scripts : {std::vector<Bytes>{}, std::vector<Bytes>{{0x31, 0x22, 0, 0}}}) {
    ASSERT_TRUE(typing.Start(scripts, 16, kUid, At(0)));
    EXPECT_FALSE(typing.typing());
    EXPECT_EQ(typing.PollTimeoutMs(At(0)), -1);
    EXPECT_TRUE(typing.TakeDue(At(0)).empty());
  }
}

TEST(CardTypingTest, ParsesUidsOfFourToTenBytesInHex) {
  const struct {
    const char* text;
    std::optional<Bytes> uid;
  } cases[] = {
      {"04A1B2C3", Bytes{0x04, 0xA1, 0xB2, 0xC3}},
      {"04a1b2c3", Bytes{0x04, 0xA1, 0xB2, 0xC3}},
      {"00112233445566778899", Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}},
      {"", std::nullopt},
      {"04A1B2", std::nullopt},                  // 3 bytes
      {"0011223344556677889900", std::nullopt},  // 11 bytes
      {"04A1B2C", std::nullopt},                 // half a byte
      {"04A1B2CG", std::nullopt},
      {"04 A1B2C3", std::nullopt},
      {"0x04A1B2C3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCardUid(c.text), c.uid) << '"' << c.text << '"';
}

}  // namespace
}  // namespace reader_sim
