#include "reader_link/recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_sim/sim_backend.h"

namespace reader_link {
namespace {

TEST(Recording, TextsComeBackExactly) {
  const std::vector<std::string> texts = {"",
                                          "-",
                                          "sim-1",
                                          "a b",
                                          "back\\slash",
                                          std::string("\\x41"),
                                          std::string("\x00\xFF", 2),
                                          "tab\there",
                                          "\xE9t\xE9"};
  for (const auto& text : texts) {
    const std::string word = EscapeBytes(text);
    EXPECT_EQ(word.find(' '), std::string::npos) << word;
    EXPECT_EQ(UnescapeBytes(word), text) << word;
  }
  const std::vector<std::u16string> units = {u"",
                                             u"-",
                                             u"Simulated Reader",
                                             u"carte \u00E9",
                                             u"\U0001F600",
                                             std::u16string(1, u'\xD800'),
                                             u"\\u0041",
                                             std::u16string(1, 0)};
  for (const auto& text : units) {
    const std::string word = EscapeUnits(text);
    EXPECT_EQ(word.find(' '), std::string::npos) << word;
    EXPECT_EQ(UnescapeUnits(word), text) << word;
  }
  EXPECT_EQ(EscapeUnits(u"carte \u00E9"), "carte\\u0020\\u00E9");
  for (const std::string bad : {"", "\\x4", "\\xZZ", "\\y41", "a\x01"}) {
    EXPECT_FALSE(UnescapeBytes(bad).has_value()) << bad;
  }
}

// Rows are replayed each in its own order, whichever thread asks first.
TEST(Recording, EachRowReplaysItsOwnEvents) {
  reader_sim::SimBackend sim;
  sim.AddReader({});
  sim.AddReader({});
  Recorder recorder("tavrix-cli 9.9", {"--all", "interval", "9"});
  auto row0 = MakeRecordingBackend(sim, recorder, 0);
  auto row1 = MakeRecordingBackend(sim, recorder, 1);
  const auto listed = row1->Enumerate();
  ASSERT_EQ(listed.size(), 2u);
  auto device1 = row1->Open(listed[1].path);
  auto device0 = row0->Open(listed[0].path);
  ASSERT_TRUE(device0 && device1);
  Report report{};
  report[2] = 0x05;
  EXPECT_TRUE(device0->SendOutputReport(report));
  EXPECT_TRUE(device1->SendOutputReport(report));
  Report answer0{};
  EXPECT_TRUE(device0->GetInputReport(answer0));
  EXPECT_EQ(row0->Open("no such path"), nullptr);
  const std::string text = recorder.Text(0);

  std::string error;
  auto replay = Replay::Parse(text, &error);
  ASSERT_TRUE(replay) << error;
  EXPECT_EQ(replay->program(), "tavrix-cli 9.9");
  EXPECT_EQ(replay->args(), (std::vector<std::string>{"--all", "interval", "9"}));
  auto replay0 = MakeReplayBackend(*replay, 0);
  auto replay1 = MakeReplayBackend(*replay, 1);
  auto again0 = replay0->Open(listed[0].path);
  ASSERT_TRUE(again0);
  EXPECT_TRUE(again0->SendOutputReport(report));
  Report replayed{};
  EXPECT_TRUE(again0->GetInputReport(replayed));
  EXPECT_EQ(replayed, answer0);
  OpenError why = OpenError::kNone;
  EXPECT_EQ(replay0->Open("no such path", &why), nullptr);
  EXPECT_EQ(why, OpenError::kNotFound);
  EXPECT_NE(replay->Leftover(), "");  // row 1 has not run yet
  const auto relisted = replay1->Enumerate();
  ASSERT_EQ(relisted.size(), 2u);
  EXPECT_EQ(relisted[1].path, listed[1].path);
  EXPECT_EQ(relisted[1].productString, listed[1].productString);
  EXPECT_EQ(relisted[1].location, listed[1].location);
  EXPECT_EQ(relisted[1].usagePage, listed[1].usagePage);
  auto again1 = replay1->Open(listed[1].path);
  ASSERT_TRUE(again1);
  EXPECT_TRUE(again1->SendOutputReport(report));
  EXPECT_EQ(replay->Leftover(), "");
}

// A failure replays with the reason the system gave, for the trace's "! " lines.
TEST(Recording, FailuresReplayWithTheirReason) {
  const std::string zeros(130, '0');
  const std::string text =
      "tavrix-brennor-recording 1\nprogram tavrix-cli 9.9\nargs send E0\n"
      "0.1 - open /dev/hidraw3 fail permission Permission\\x20denied\n"
      "0.2 - open /dev/hidraw1 ok\n"
      "0.3 - out " +
      zeros +
      " fail Broken\\x20pipe\n"
      "0.4 - in fail -\n";
  std::string error;
  auto replay = Replay::Parse(text, &error);
  ASSERT_TRUE(replay) << error;
  auto backend = MakeReplayBackend(*replay, -1);
  OpenError why = OpenError::kNone;
  EXPECT_EQ(backend->Open("/dev/hidraw3", &why), nullptr);
  EXPECT_EQ(why, OpenError::kPermissionDenied);
  EXPECT_EQ(backend->LastError(), "Permission denied");
  auto device = backend->Open("/dev/hidraw1");
  ASSERT_TRUE(device);
  Report report{};
  EXPECT_FALSE(device->SendOutputReport(report));
  EXPECT_EQ(device->LastError(), "Broken pipe");
  EXPECT_FALSE(device->GetInputReport(report));
  EXPECT_EQ(device->LastError(), "");
  EXPECT_EQ(replay->Leftover(), "");
}

TEST(Recording, TextsThatAreNoRecording) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "line 1: empty file"},
      {"S001:0A0B\n", "line 1: not a recording of version 1"},
      {"tavrix-brennor-recording 2\n", "line 1: not a recording of version 1"},
      {"tavrix-brennor-recording 1\nprogram x 1\n0.1 -\n", "line 3: not an event: 0.1 -"},
      {"tavrix-brennor-recording 1\n0.1 x wait 5\n", "line 2: no row in: 0.1 x wait 5"},
      {"tavrix-brennor-recording 1\nargs a\\q\n", "line 2: unreadable argument a\\q"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(Replay::Parse(c.text, &error), nullptr) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace reader_link
