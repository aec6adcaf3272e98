/*
 * Checks the recording format from end to end: a run is recorded through wrapped backends, written
 * as text, parsed, and replayed without a device. Recorder and Replay are each shared by the
 * backends of a run, and a row number tells whose events are whose, with -1 for the row written as
 * "-". A replay has to ask for its row's events in the recorded order. Other tests feed
 * handwritten texts to the parser, to pin the error messages and the line numbers they give.
 */
#include "reader_link/recording.h"

#include <gtest/gtest.h>

#include <functional>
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
  // Words are separated by blanks in the file, so an escaped text must not contain one. The empty
  // text needs a word too, and it has to differ from the word for a real "-". Text that already
  // looks like an escape, such as \x41, has to come back as those four characters and not as "A".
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
  // The same rules hold for 16-bit units, and here half a character (D800) and a zero unit have to
  // survive as well.
  for (const auto& text : units) {
    const std::string word = EscapeUnits(text);
    EXPECT_EQ(word.find(' '), std::string::npos) << word;
    EXPECT_EQ(UnescapeUnits(word), text) << word;
  }
  EXPECT_EQ(EscapeUnits(u"carte \u00E9"), "carte\\u0020\\u00E9");
  // Lower-case digits are a second spelling of a value the format writes in upper case.
  for (const std::string bad : {"", "\\x4", "\\xZZ", "\\y41", "a\x01", "\\x0d"}) {
    // The words fail for different reasons: no characters at all, an escape cut short, digits that
    // are not hex, an unknown escape letter, a raw control byte, and lower-case digits.
    EXPECT_FALSE(UnescapeBytes(bad).has_value()) << bad;
  }
  EXPECT_FALSE(UnescapeUnits("\\u00e9").has_value());
  EXPECT_FALSE(BytesOfHexWord("0a").has_value());
}

// Rows are replayed each in its own order, whichever thread asks first.
TEST(Recording, EachRowReplaysItsOwnEvents) {
  reader_sim::SimBackend sim;
  sim.AddReader({});
  sim.AddReader({});
  Recorder recorder("tavrix-cli 9.9", {"--all", "interval", "9"});
  // Both wrappers write to the same recorder, so the events of the two rows end up mixed in one
  // text.
  auto row0 = MakeRecordingBackend(sim, recorder, 0);
  auto row1 = MakeRecordingBackend(sim, recorder, 1);
  const auto listed = row1->Enumerate();
  ASSERT_EQ(listed.size(), 2u);
  // Row 1 opens before row 0 here, while the replay below runs row 0 first. The order between rows
  // must not matter, just the order within each.
  auto device1 = row1->Open(listed[1].path).device;
  auto device0 = row0->Open(listed[0].path).device;
  ASSERT_TRUE(device0 && device1);
  Report report{};
  report[2] = 0x05;
  EXPECT_TRUE(device0->SendOutputReport(report));
  EXPECT_TRUE(device1->SendOutputReport(report));
  Report answer0{};
  EXPECT_TRUE(device0->GetInputReport(answer0));
  // A failed open is an event as well, and the replay has to ask for it in its turn.
  EXPECT_EQ(row0->Open("no such path").device, nullptr);
  const std::string text = recorder.Text(0);

  std::string error;
  auto replay = Replay::Parse(text, &error);
  ASSERT_TRUE(replay) << error;
  EXPECT_EQ(replay->program(), "tavrix-cli 9.9");
  EXPECT_EQ(replay->args(), (std::vector<std::string>{"--all", "interval", "9"}));
  auto replay0 = MakeReplayBackend(*replay, 0);
  auto replay1 = MakeReplayBackend(*replay, 1);
  // Row 0 opens without listing the devices first, because it did not list them while recording:
  // the enumeration belongs to row 1.
  auto again0 = replay0->Open(listed[0].path).device;
  ASSERT_TRUE(again0);
  // The out event holds the whole report, so the same bytes have to be sent again.
  EXPECT_TRUE(again0->SendOutputReport(report));
  Report replayed{};
  EXPECT_TRUE(again0->GetInputReport(replayed));
  EXPECT_EQ(replayed, answer0);
  const auto notThere = replay0->Open("no such path");
  EXPECT_EQ(notThere.device, nullptr);
  EXPECT_EQ(notThere.kind, FailureKind::kNoReader);
  EXPECT_NE(replay->Leftover(), "");  // row 1 has not run yet
  const auto relisted = replay1->Enumerate();
  ASSERT_EQ(relisted.size(), 2u);
  EXPECT_EQ(relisted[1].path, listed[1].path);
  EXPECT_EQ(relisted[1].productString, listed[1].productString);
  EXPECT_EQ(relisted[1].location, listed[1].location);
  EXPECT_EQ(relisted[1].usagePage, listed[1].usagePage);
  auto again1 = replay1->Open(listed[1].path).device;
  ASSERT_TRUE(again1);
  EXPECT_TRUE(again1->SendOutputReport(report));
  // Nothing is left over once both rows have asked for all their events.
  EXPECT_EQ(replay->Leftover(), "");
}

// A failure replays with the reason the system gave, for the trace's "! " lines.
TEST(Recording, FailuresReplayWithTheirReason) {
  // Two hex digits for each of the 65 bytes of a report.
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
  // Row -1 reads the events marked "-".
  auto backend = MakeReplayBackend(*replay, -1);
  const auto refused = backend->Open("/dev/hidraw3");
  EXPECT_EQ(refused.device, nullptr);
  EXPECT_EQ(refused.kind, FailureKind::kAccessDenied);
  EXPECT_EQ(refused.reason, "Permission denied");
  auto device = backend->Open("/dev/hidraw1").device;
  ASSERT_TRUE(device);
  // All zero, to match the bytes of the recorded out event.
  Report report{};
  const auto sent = device->SendOutputReport(report);
  EXPECT_FALSE(sent);
  EXPECT_EQ(sent.kind, FailureKind::kDeviceIo);
  EXPECT_EQ(sent.reason, "Broken pipe");
  const auto got = device->GetInputReport(report);
  EXPECT_FALSE(got);
  EXPECT_EQ(got.kind, FailureKind::kDeviceIo);
  // The word "-" in the file stands for an empty reason.
  EXPECT_EQ(got.reason, "");
  EXPECT_EQ(replay->Leftover(), "");
}

// Every failure of an open or a report comes back from the recording wrapper as it came from
// the device, is written with its kind's word and the system's words, and replays the same.
TEST(Recording, FailuresKeepTheirKindAndReasonThroughRecordAndReplay) {
  struct Case {
    const char* name;
    FailureKind openFailure;  // of a plain device; kNone: a reader that opens
    reader_sim::SimFaults faults;
    FailureKind kind;
    const char* reason;
    const char* line;  // the recorded event's end
  };
  // Each fault strikes on the first exchange, so one pass through open, output and input is enough
  // to meet it.
  const reader_sim::SimFaults vanish{.vanishBeforeNth = 1};
  const reader_sim::SimFaults failOutput{.failOutputNth = 1};
  const reader_sim::SimFaults failInput{.failInputNth = 1};
  const Case cases[] = {
      {"refused open",
       FailureKind::kAccessDenied,
       {},
       FailureKind::kAccessDenied,
       "Permission denied",
       " fail permission Permission\\x20denied"},
      {"gone before the open",
       FailureKind::kNoReader,
       {},
       FailureKind::kNoReader,
       "No such file or directory",
       " fail notfound No\\x20such\\x20file\\x20or\\x20directory"},
      {"open failing otherwise",
       FailureKind::kCannotOpen,
       {},
       FailureKind::kCannotOpen,
       "Input/output error",
       " fail other Input/output\\x20error"},
      {"vanished reader", FailureKind::kNone, vanish, FailureKind::kDeviceIo, "No such device",
       " fail No\\x20such\\x20device"},
      {"refused output report", FailureKind::kNone, failOutput, FailureKind::kDeviceIo,
       "Broken pipe", " fail Broken\\x20pipe"},
      {"lost input report", FailureKind::kNone, failInput, FailureKind::kDeviceIo, "Broken pipe",
       "in fail Broken\\x20pipe"},
  };
  for (const auto& c : cases) {
    reader_sim::SimBackend sim;
    // A simulated reader opens and fails later, during the exchange. A failure of the open itself
    // needs a plain device that is told how to fail.
    if (c.openFailure == FailureKind::kNone) {
      sim.AddReader(c.faults);
    } else {
      sim.AddPlainDevice({"sim:plain", 0x19F5, 0x1009, u"Plain", 0xFF00, 1, {}, {}}, c.openFailure);
    }
    // The first failure a device gives, as a program meets it.
    auto firstFailure = [](HidBackend& backend, const std::string& path) {
      auto opened = backend.Open(path);
      // The cast keeps just the outcome part of the open result, so that all three steps return
      // the same type.
      if (!opened) return static_cast<Outcome>(opened);
      Report report{};
      report[4] = 0xE1;
      if (auto sent = opened.device->SendOutputReport(report); !sent) return sent;
      return opened.device->GetInputReport(report);
    };
    Recorder recorder("tavrix-cli 9.9", {});
    auto recording = MakeRecordingBackend(sim, recorder, -1);
    // Listing the devices through the wrapper puts an enumeration into the recording ahead of the
    // open.
    const std::string path = recording->Enumerate().at(0).path;
    const Outcome recorded = firstFailure(*recording, path);
    EXPECT_FALSE(recorded.ok) << c.name;
    EXPECT_EQ(recorded.kind, c.kind) << c.name;
    EXPECT_EQ(recorded.reason, c.reason) << c.name;
    const std::string text = recorder.Text(0);
    // The added line feed ties the match to the end of an event line, so nothing may follow the
    // reason.
    EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << c.name << "\n" << text;

    std::string error;
    auto replay = Replay::Parse(text, &error);
    ASSERT_TRUE(replay) << c.name << ": " << error;
    auto replaying = MakeReplayBackend(*replay, -1);
    // The recorded run listed the devices before it opened one, so the replay has to do so too.
    // Without this call the open would meet the enumeration and count as a difference.
    ASSERT_EQ(replaying->Enumerate().size(), 1u) << c.name;
    const Outcome replayed = firstFailure(*replaying, path);
    EXPECT_EQ(replayed, recorded) << c.name;
    EXPECT_EQ(replayed.reason, c.reason) << c.name;
  }
}

// A file that breaks the format is refused at its line before anything is replayed.
TEST(Recording, TextsThatAreNoRecording) {
  const std::string head = "tavrix-brennor-recording 1\nprogram x 1\n";
  const std::string report(130, '0');
  struct Case {
    std::string text;
    std::string error;
  };
  // Numbers are checked for their range, not just their digits: a wait of 4294967296 is one more
  // than 32 bits hold. An enumeration must be followed at once by as many device lines as it
  // announces. A quoted line is cut after 200 bytes: "0.1 - wait " has 11, so 189 of the 300 nines
  // are shown and 311 - 200 = 111 bytes are counted as more.
  const std::vector<Case> cases = {
      {"", "line 1: empty file"},
      {"S001:0A0B\n", "line 1: not a recording of version 1"},
      {"tavrix-brennor-recording 2\n", "line 1: not a recording of version 1"},
      {head + "0.1 -\n", "line 3: not an event: 0.1 -"},
      {head + "0.1 x wait 5\n", "line 3: not a row (- or 0 to 15): x"},
      // Rows beyond the device table's, or too large for a number: never a thread of a run.
      {head + "0.1 16 wait 5\n", "line 3: not a row (- or 0 to 15): 16"},
      {head + "0.1 4294967295 wait 5\n", "line 3: not a row (- or 0 to 15): 4294967295"},
      {head + "0.1 -1 wait 5\n", "line 3: not a row (- or 0 to 15): -1"},
      {head + "soon - wait 5\n", "line 3: not a time: soon"},
      {head + "args a\\q\n", "line 3: unreadable argument a\\q"},
      {head + "0.1 - wait 4294967296\n",
       "line 3: not an event the format allows: 0.1 - wait 4294967296"},
      {head + "0.1 - in ok 00\n", "line 3: not an event the format allows: 0.1 - in ok 00"},
      {head + "0.1 - out " + report + " maybe\n",
       "line 3: not an event the format allows: 0.1 - out " + report + " maybe"},
      {head + "0.1 - open /dev/x fail why -\n",
       "line 3: not an event the format allows: 0.1 - open /dev/x fail why -"},
      {head + "0.1 - enumerate 1\n0.2 - device p 19F5 1009 FF00 0001 - Name extra\n",
       "line 4: not an event the format allows: 0.2 - device p 19F5 1009 FF00 0001 - Name extra"},
      {head + "0.1 - teleport now\n", "line 3: not an event the format allows: 0.1 - teleport now"},
      // Lower-case hex: refused at open with its line, not found to differ during the replay.
      {head + "0.1 - open /dev/hid\\x0d ok\n",
       "line 3: not an event the format allows: 0.1 - open /dev/hid\\x0d ok"},
      {head + "0.1 - out " + std::string(128, '0') + "0a ok\n",
       "line 3: not an event the format allows: 0.1 - out " + std::string(128, '0') + "0a ok"},
      {head + "0.1 - enumerate 1\n0.2 - device p 19f5 1009 FF00 0001 - A\n",
       "line 4: not an event the format allows: 0.2 - device p 19f5 1009 FF00 0001 - A"},
      {head + "args a\\x0d\n", "line 3: unreadable argument a\\x0d"},
      {head + "0.1 - enumerate 2\n0.2 - device p 19F5 1009 FF00 0001 - A\n0.3 - wait 5\n",
       "line 5: a device line was expected: the enumeration of line 3 lists more"},
      {head + "0.1 - device p 19F5 1009 FF00 0001 - A\n",
       "line 3: a device line without an enumeration before it"},
      {head + "0.1 - enumerate 1\n",
       "line 3: the recording ends before the devices of the enumeration of line 3"},
      // A control character in a quoted line is shown escaped; a long line is cut.
      {head + "0.1 - \x1b]0;title\x07\n",
       "line 3: not an event the format allows: 0.1 - \\x1b]0;title\\x07"},
      {head + "0.1 - wait " + std::string(300, '9') + "\n",
       "line 3: not an event the format allows: 0.1 - wait " + std::string(189, '9') +
           "... (111 more bytes)"},
      {head + "0.1 - wait " + std::string(kMaxRecordingLineBytes, '9') + "\n",
       "line 3: a line longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    std::string error;
    // The text in the failure message is cut, because one case is longer than a million
    // characters.
    EXPECT_EQ(Replay::Parse(c.text, &error), nullptr) << c.text.substr(0, 200);
    EXPECT_EQ(error, c.error) << c.text.substr(0, 200);
  }
  // A line the run printed may be as long as it was: the output is not replayed.
  std::string error;
  // The event and the exit line behind the long output line have to be parsed as usual.
  EXPECT_NE(Replay::Parse(head + "output " + std::string(kMaxRecordingLineBytes + 5, 'x') +
                              "\n0.1 - wait 5\nexit 0\n",
                          &error),
            nullptr)
      << error;
}

// Rows are kept apart wherever their lines lie in the file: a row's events are found again
// however the rows interleave, and the end of each row is its own.
TEST(Recording, InterleavedRowsReplayInTheirOwnOrder) {
  std::string text = "tavrix-brennor-recording 1\nprogram x 1\nargs -\n";
  for (int i = 0; i < 500; ++i) {
    for (int row = -1; row < 16; ++row) {
      // Each wait is different, so an event handed to the wrong row or in the wrong order would
      // not match. Round 2 of row 3 waits 2 * 100 + 3 + 1 = 204, and as row + 1 stays below 100,
      // no two rounds overlap.
      text += "0.1 " + (row < 0 ? std::string("-") : std::to_string(row)) + " wait " +
              std::to_string(i * 100 + row + 1) + "\n";
    }
  }
  text += "exit 0\n";
  std::string error;
  auto replay = Replay::Parse(text, &error);
  ASSERT_TRUE(replay) << error;
  // Row 15 first, then the others backwards: each reads only its own events.
  for (int row = 15; row >= -1; --row) {
    auto sleeper = MakeReplaySleeper(*replay, row);
    for (int i = 0; i < 500; ++i) sleeper->SleepMs(static_cast<std::uint32_t>(i * 100 + row + 1));
  }
  // An empty text means that all 17 rows were read to their end.
  EXPECT_EQ(replay->Leftover(), "");
}

// A difference ends the replay through its stop action, with the line of the event it met.
TEST(Recording, ADifferenceStopsTheReplayAtItsLine) {
  const std::string text =
      "tavrix-brennor-recording 1\nprogram x 1\nargs -\n0.1 - wait 5\n0.2 3 wait 7\n0.3 - wait "
      "6\nexit 0\n";
  struct Stopped {
    std::string message;
    int code;
  };
  // Parses the text anew for each set of steps, since a replay uses up its events. The result is
  // either what the stop action reported or, if the steps ran through, what is left over with code
  // 0.
  const auto run = [&text](const std::function<void(Replay&)>& steps) -> Stopped {
    std::string error;
    auto replay = Replay::Parse(text, &error);
    // Throwing leaves the steps at the point of the difference, so the test can go on and look at
    // the message.
    replay->SetStop([](const std::string& message, int code) { throw Stopped{message, code}; });
    try {
      steps(*replay);
    } catch (const Stopped& stopped) {
      return stopped;
    }
    return {replay->Leftover(), 0};
  };
  Stopped s = run([](Replay& r) { MakeReplaySleeper(r, -1)->SleepMs(9); });
  EXPECT_EQ(s.message, "Replay differs at line 4: expected wait 5, got wait 9");
  EXPECT_EQ(s.code, kExitReplayDiffers);
  // The waits of 5 and 6 match although row 3's event lies between them. The third wait finds row
  // -1 at its end, which is reported at the exit line.
  s = run([](Replay& r) {
    auto own = MakeReplaySleeper(r, -1);
    own->SleepMs(5);
    own->SleepMs(6);
    own->SleepMs(8);
  });
  EXPECT_EQ(s.message, "Replay differs at line 7: expected the end of the recording, got wait 8");
  // Row 3 replays all it has, so the stop action is not called. The message comes from the
  // leftover check, which names the first event of row -1 that was not asked for, and the code
  // stays 0.
  s = run([](Replay& r) { MakeReplaySleeper(r, 3)->SleepMs(7); });
  EXPECT_EQ(s.message, "Replay differs at line 4: expected wait 5, got the end of the run");
  EXPECT_EQ(s.code, 0);
  // An event the program asks for is cut in the message when it is long.
  s = run([](Replay& r) { r.Take(-1, "wait " + std::string(500, '1')); });
  // The cut comes after 200 bytes here too: "wait " and 195 digits are shown, and 505 - 200 = 305
  // remain.
  EXPECT_EQ(s.message, "Replay differs at line 4: expected wait 5, got wait " +
                           std::string(195, '1') + "... (305 more bytes)");
}

}  // namespace
}  // namespace reader_link
