/*
 * Checks the updater from listing readers to writing flash, with a simulated HID backend and a
 * fake PC/SC client. RefreshUpdateDevices fills a DeviceTable, EnterIsp sends the switch command
 * to a chosen row of it, and FindIspDevice or RunDownloadWorker then looks for the reader under
 * its boot-mode name. EnterIsp also returns notes that help the search tell the switched reader
 * from others. Some tests fill the table by hand to reach one step alone, while EndToEnd runs the
 * steps in order on one backend, because the switched mode lives in the simulated reader.
 */
#include "brennor/update_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "image_files.h"
#include "pcsc_link/fake_pcsc_client.h"
#include "reader_link/reader_frame.h"
#include "reader_sim/sim_backend.h"

namespace brennor {
namespace {

using pcsc_link::testing::FakePcscClient;
using reader_link::DeviceTable;
using reader_link::HidDeviceInfo;
using reader_link::Outcome;
using reader_link::ReaderChoice;
using reader_sim::SimBackend;
using reader_sim::SimFaults;

constexpr ChipTag kTag{'N', '3', '2', 'G'};

// Hands PatternImage the tag as text, so image and switch command agree on it. The smallest size
// used here, 4, is just the length of the tag.
std::vector<std::uint8_t> ImageWithTag(std::size_t size) {
  return brennor::testing::PatternImage(size, std::string(kTag.begin(), kTag.end()), 7, 1);
}

HidDeviceInfo Plain(std::string path, std::uint16_t vid, std::uint16_t pid, std::u16string name) {
  HidDeviceInfo info;
  info.path = std::move(path);
  info.vendorId = vid;
  info.productId = pid;
  info.productString = std::move(name);
  return info;
}

class StatusLog final : public DownloadObserver {
 public:
  std::vector<std::string> statuses;
  std::uint32_t range = 0;
  std::uint32_t lastPosition = 0;
  // Each stage with the number of statuses shown before it began.
  std::vector<std::pair<DownloadStage, std::size_t>> stages;
  // Stores how many statuses came first, so a test can place a stage between two of them: {kErase,
  // 1} means one status had been shown.
  void OnStage(DownloadStage stage) override { stages.emplace_back(stage, statuses.size()); }
  // Makes a string of its own from the view, whose text need not outlive the call.
  void OnStatus(std::string_view m) override { statuses.emplace_back(m); }
  void OnProgressRange(std::uint32_t maximum) override { range = maximum; }
  void OnProgressPosition(std::uint32_t position) override { lastPosition = position; }
};

// Vendor 0x10C4 is accepted with product 0x0007 but not with 0x0008, so two of the three HID
// devices are listed, after the two PC/SC readers: four rows in all.
TEST(Refresh, PcscReadersComeFirstThenAcceptedHidReaders) {
  SimBackend sim;
  sim.AddPlainDevice(Plain("a", 0x10C4, 0x0008, u"Not Listed"));
  sim.AddPlainDevice(Plain("b", 0x19F5, 0x1234, u"Door Reader"));
  sim.AddPlainDevice(Plain("c", 0x10C4, 0x0007, u"Old Reader"));
  FakePcscClient pcsc;
  pcsc.readers = std::vector<std::string>{"PCSC One 00 00", "PCSC Two 00 01"};
  DeviceTable table;
  EXPECT_EQ(RefreshUpdateDevices(sim, pcsc, table), Outcome::Success("Find device successful."));
  ASSERT_EQ(table.count, 4);
  const std::vector<std::pair<int, std::string>> expected{
      {1, "PCSC One 00 00"}, {1, "PCSC Two 00 01"}, {3, "Door Reader"}, {3, "Old Reader"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.rows[i].kind, expected[i].first);
    EXPECT_EQ(table.rows[i].productName, expected[i].second);
  }
  EXPECT_EQ(sim.OpenHandleCount(), 0u);
}

TEST(Refresh, PcscFailuresOnlyLeaveItsReadersOut) {
  struct Case {
    const char* name;
    bool service;
    std::optional<std::vector<std::string>> readers;
  };
  // Three ways to lose the PC/SC list, each hidden behind a success because the HID reader is
  // still found. In the last one an empty first name drops the whole list, so the "R" after it is
  // not shown either.
  for (const Case& c : {Case{"no service", false, std::vector<std::string>{"R"}},
                        Case{"list fails", true, std::nullopt},
                        Case{"empty first name", true, std::vector<std::string>{"", "R"}}}) {
    SimBackend sim;
    sim.AddReader();
    FakePcscClient pcsc;
    pcsc.serviceRunning = c.service;
    pcsc.readers = c.readers;
    DeviceTable table;
    EXPECT_EQ(RefreshUpdateDevices(sim, pcsc, table), Outcome::Success("Find device successful."))
        << c.name;
    ASSERT_EQ(table.count, 1) << c.name;
    EXPECT_EQ(table.rows[0].kind, 3) << c.name;
  }
}

TEST(Refresh, EmptyAndFullTables) {
  SimBackend none;
  FakePcscClient pcsc;
  DeviceTable table;
  // A leftover row from an earlier listing: the refresh has to empty the table even when it finds
  // nothing to put in.
  table.Add(3, "stale");
  EXPECT_EQ(RefreshUpdateDevices(none, pcsc, table),
            Outcome::Failure(reader_link::FailureKind::kNoReader, "Not find any device!"));
  EXPECT_EQ(table.count, 0);

  SimBackend many;
  for (int i = 0; i < 10; ++i) {
    many.AddPlainDevice(Plain("h" + std::to_string(i), 0x19F5, 0x1009, u"Hid"));
  }
  // Ten PC/SC and ten HID readers make 20 rows for a table of 16. PC/SC goes first, so rows 0 to 9
  // are its readers, rows 10 to 15 are HID, and four HID readers are left out without an error.
  pcsc.readers = std::vector<std::string>(10, "Pcsc");
  EXPECT_EQ(RefreshUpdateDevices(many, pcsc, table), Outcome::Success("Find device successful."));
  EXPECT_EQ(table.count, 16);
  EXPECT_EQ(table.rows[15].kind, 3);
  EXPECT_EQ(pcsc.contexts, 2);  // a fresh context for every refresh
}

TEST(EnterIspChecks, BoxTextAndSelection) {
  SimBackend sim;
  FakePcscClient pcsc;
  DeviceTable table;
  table.Add(3, "Simulated Reader");
  table.Add(7, "Odd Kind");
  struct Case {
    ReaderChoice choice;
    const char* message;
  };
  // An empty text is refused even though index 0 is a good row. Otherwise the index must name a
  // row, which -1 and 5 do not in a table of two, and the row must be of a known kind, which 7 is
  // not.
  for (const Case& c : {Case{{"", 0}, "Please make sure device is valid!"},
                        Case{{"typed", -1}, "Please connect a valid device!"},
                        Case{{"beyond", 5}, "Please connect a valid device!"},
                        Case{{"Odd Kind", 1}, "Please connect a valid device!"}}) {
    const EnterIspResult r = EnterIsp(sim, pcsc, table, c.choice, kTag);
    EXPECT_FALSE(r.ok) << c.choice.boxText;
    EXPECT_EQ(r.message, c.message) << c.choice.boxText;
  }
  EXPECT_TRUE(pcsc.connected.empty());
}

TEST(EnterIspHid, SendsTheEnterFrameAndLeavesNoHandleOpen) {
  SimBackend sim;
  sim.AddReader();
  FakePcscClient pcsc;
  DeviceTable table;
  RefreshUpdateDevices(sim, pcsc, table);
  const EnterIspResult r = EnterIsp(sim, pcsc, table, reader_link::DefaultChoice(table), kTag);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(sim.OpenHandleCount(), 0u);
  sim.WithReader(0, [](reader_sim::SimReaderModel& m) {
    ASSERT_EQ(m.outputLog.size(), 1u);
    // Byte 2 is the length, 8, counted from itself through the check byte. The check byte is the
    // XOR of the bytes before it: 0x08 ^ 0xF2 gives 0xFA, and the four characters bring it to
    // 0xF2, which equals the command byte by chance.
    const reader_link::Report expected{
        0x00, 0x00, 0x08, 0x00, 0xF2,
        'N',  '3',  '2',  'G',  static_cast<std::uint8_t>(0xFA ^ 'N' ^ '3' ^ '2' ^ 'G')};
    EXPECT_EQ(m.outputLog[0], expected);
    EXPECT_EQ(m.mode(), reader_sim::SimMode::kIsp);
  });
}

TEST(EnterIspHid, AnswersAndFailures) {
  struct Case {
    const char* name;
    // Reports are counted from 1, and the switch command is the first one the reader gets, so each
    // fault set to 1 hits that command.
    SimFaults faults;
    bool ok;  // the download worker is to start
    const char* message;
  };
  // The simulated refusal is a bare length-4 frame, which the byte-2 rule lets through.
  for (const Case& c : {Case{"refused with length 4", {.refuseNth = 1}, true, ""},
                        Case{"output fails", {.failOutputNth = 1}, true, ""},
                        Case{"input fails", {.failInputNth = 1}, true, ""}}) {
    SimBackend sim;
    sim.AddReader(c.faults);
    FakePcscClient pcsc;
    DeviceTable table;
    RefreshUpdateDevices(sim, pcsc, table);
    const EnterIspResult r = EnterIsp(sim, pcsc, table, reader_link::DefaultChoice(table), kTag);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(sim.OpenHandleCount(), 0u) << c.name;
  }
}

// Answers one fixed response to every report.
class FixedAnswerBackend final : public reader_link::HidBackend {
 public:
  explicit FixedAnswerBackend(reader_link::Report answer) : answer_(answer) {}
  std::vector<HidDeviceInfo> Enumerate() override { return {Plain("x", 0x19F5, 0x1009, u"Fixed")}; }
  // Ignores the path and gives each caller a device of its own. The answer is copied into it,
  // because the device is handed over to the caller and has no link back to the backend.
  reader_link::OpenedDevice Open(const std::string&) override {
    struct Device final : reader_link::HidDevice {
      reader_link::Report answer;
      reader_link::Outcome SendOutputReport(const reader_link::Report&) override {
        return reader_link::Outcome::Success({});
      }
      reader_link::Outcome GetInputReport(reader_link::Report& r) override {
        r = answer;
        return reader_link::Outcome::Success({});
      }
    };
    auto d = std::make_unique<Device>();
    d->answer = answer_;
    return reader_link::OpenedDevice::Opened(std::move(d));
  }

 private:
  reader_link::Report answer_;
};

TEST(EnterIspHid, AnswerRule) {
  struct Case {
    reader_link::Report answer;
    bool ok;  // the download worker is to start
  };
  // The answer passes when byte 2 is 4 or byte 4 repeats the command byte 0xF2. 05 with F2 passes
  // by the second test, 05 with F3 by neither, and {} fails with zeros in both places.
  for (const Case& c : {Case{{0x00, 0x00, 0x04, 0x00, 0x77}, true},   // length 4, any byte 4
                        Case{{0x00, 0x00, 0x05, 0x00, 0xF2}, true},   // echo
                        Case{{0x00, 0x00, 0x05, 0x00, 0xF3}, false},  // neither
                        Case{{}, false}}) {
    FixedAnswerBackend backend(c.answer);
    FakePcscClient pcsc;
    DeviceTable table;
    table.Add(3, "Fixed");
    const EnterIspResult r = EnterIsp(backend, pcsc, table, {"Fixed", 0}, kTag);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.ok ? "" : "Enter isp Error!");
  }
}

// ok can be true together with a message: the text tells of the failed open, but the worker still
// starts, as the reader may already be in boot mode.
TEST(EnterIspHid, ReaderGoneStillStartsTheWorker) {
  SimBackend sim;
  FakePcscClient pcsc;
  DeviceTable table;
  table.Add(3, "Simulated Reader");
  const EnterIspResult r = EnterIsp(sim, pcsc, table, {"Simulated Reader", 0}, kTag);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Open device failure!");
}

TEST(EnterIspPcsc, ApduAndAnswers) {
  struct Case {
    const char* name;
    bool connectOk;
    // nullopt makes the transmit itself fail; an empty vector is a transmit that succeeds with no
    // bytes.
    std::optional<std::vector<std::uint8_t>> answer;
    bool ok;  // the download worker is to start
    std::size_t sent;
  };
  // A refusal needs both 63 and 00 at the front: 63 alone passes, 63 00 01 does not. Failures to
  // connect or transmit pass silently. The connect case carries a 63 00 answer that would refuse
  // if it were used.
  for (const Case& c : {
           Case{"accepted", true, std::vector<std::uint8_t>{0x90, 0x00}, true, 1},
           Case{"refused", true, std::vector<std::uint8_t>{0x63, 0x00}, false, 1},
           Case{"refused with more bytes", true, std::vector<std::uint8_t>{0x63, 0x00, 0x01}, false,
                1},
           Case{"63 only", true, std::vector<std::uint8_t>{0x63}, true, 1},
           Case{"empty answer", true, std::vector<std::uint8_t>{}, true, 1},
           Case{"transmit fails", true, std::nullopt, true, 1},
           Case{"connect fails", false, std::vector<std::uint8_t>{0x63, 0x00}, true, 0},
       }) {
    SimBackend sim;
    FakePcscClient pcsc;
    pcsc.readers = std::vector<std::string>{"Virtual PCD 00 00"};
    pcsc.connectOk = c.connectOk;
    pcsc.answer = c.answer;
    DeviceTable table;
    RefreshUpdateDevices(sim, pcsc, table);
    const EnterIspResult r = EnterIsp(sim, pcsc, table, reader_link::DefaultChoice(table), kTag);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    EXPECT_EQ(r.message, c.ok ? "" : "Enter isp Error!") << c.name;
    EXPECT_EQ(pcsc.connected, std::vector<std::string>{"Virtual PCD 00 00"}) << c.name;
    ASSERT_EQ(pcsc.sent.size(), c.sent) << c.name;
    if (c.sent == 1) {
      EXPECT_EQ(pcsc.sent[0],
                (std::vector<std::uint8_t>{0xFF, 0x00, 0xFE, 0x01, 0x04, 'N', '3', '2', 'G'}));
    }
    // Each connection made is closed once, also after a refusal or a failed transmit; a failed
    // connect leaves nothing to close.
    EXPECT_EQ(pcsc.disconnects, c.connectOk ? 1 : 0) << c.name;
  }
}

TEST(IspSearch, GivesUpAfter41AttemptsWithTheirWaits) {
  SimBackend sim;
  sim.AddReader();  // in normal mode: never "HID ISP"
  reader_link::RecordingSleeper sleeper;
  const auto none = FindIspDevice(sim, sleeper);
  EXPECT_EQ(none.device, nullptr);
  EXPECT_EQ(none.kind, reader_link::FailureKind::kNoReader);
  EXPECT_EQ(none.reason, "");
  std::vector<std::uint32_t> expected{500};
  // One wait of 500 comes before the first attempt, then 41 of 250: 42 waits, 10750 in total.
  // Other tests take the size 42 as the sign of a search run to its end.
  expected.insert(expected.end(), 41, 250);
  EXPECT_EQ(sleeper.waits, expected);

  StatusLog log;
  reader_link::RecordingSleeper workerSleeper;
  EXPECT_EQ(
      RunDownloadWorker(sim, ImageWithTag(64), workerSleeper, log),
      reader_link::Outcome::Failure(reader_link::FailureKind::kNoReader, "Open device failure!"));
  EXPECT_EQ(log.statuses, (std::vector<std::string>{"Check ISP ... ...", "Open device failure!"}));
}

// A boot-mode device that is there but refuses to open: the search ends with its refusal, and
// the worker shows its words beside the usual message.
TEST(IspSearch, EndsWithTheRefusalOfTheDeviceItFound) {
  SimBackend sim;
  sim.AddPlainDevice(Plain("isp", 0x1234, 0x5678, u"HID ISP"),
                     reader_link::FailureKind::kAccessDenied);
  reader_link::RecordingSleeper sleeper;
  const auto refused = FindIspDevice(sim, sleeper);
  EXPECT_EQ(refused.device, nullptr);
  EXPECT_EQ(refused.kind, reader_link::FailureKind::kAccessDenied);
  EXPECT_EQ(refused.reason, "Permission denied");
  // A refused open does not cut the search short: all 42 waits pass, and the refusal is reported
  // at the end.
  EXPECT_EQ(sleeper.waits.size(), 42u);

  StatusLog log;
  reader_link::RecordingSleeper workerSleeper;
  const auto worked = RunDownloadWorker(sim, ImageWithTag(64), workerSleeper, log);
  EXPECT_EQ(worked.message, "Open device failure!");
  EXPECT_EQ(worked.reason, "Permission denied");
}

TEST(IspSearch, FindsAnyDeviceNamedHidIsp) {
  SimBackend sim;
  // The name alone makes the match, whatever the vendor and product ids, and the first attempt
  // succeeds after the 500 wait.
  sim.AddPlainDevice(Plain("isp", 0x1234, 0x5678, u"HID ISP"));
  reader_link::RecordingSleeper sleeper;
  EXPECT_NE(FindIspDevice(sim, sleeper).device, nullptr);
  EXPECT_EQ(sleeper.waits, std::vector<std::uint32_t>{500});
}

// The search with other readers in boot mode: which device it takes, by the location noted
// before the command, by what was present then and by where the switch command went.
TEST(IspSearch, FindsTheChosenReaderAmongOthersInBootMode) {
  struct Case {
    const char* name;
    int readers;
    std::vector<int> bootBefore;   // readers in boot mode when the notes are taken
    std::vector<int> switchAfter;  // readers that switch after the notes
    int located;                   // how many readers, from the first, have a location
    // Counted from 1, while found and switchedTo count from 0: "sim-2" is reader 1.
    std::string chosen;            // the chosen row's location; empty: a PC/SC row or none known
    bool switchMissed;             // the switch never reached the chosen reader
    int switchedTo;                // the reader (in boot mode) the switch was sent to; -1: none
    int found;                     // the reader opened (0-based), -1 for none
    bool ambiguous;                // the search saw several candidates and took none
  };
  // In these rows a noted location decides alone: a device at it is taken, even if the switch
  // missed it, and others in boot mode are passed over. Without a location, one new device wins
  // over those noted before, and two new ones are ambiguous. With nothing new, an old device is
  // taken if switchedPath names it, or if mayBeInBootMode is set and it is the single one; two old
  // ones are then ambiguous.
  const Case cases[] = {
      {"chosen location present", 2, {}, {1}, 2, "sim-2", false, -1, 1, false},
      {"a stale HID ISP elsewhere", 2, {0}, {1}, 2, "sim-2", false, -1, 1, false},
      {"a stale HID ISP elsewhere, the chosen one never appears",
       2,
       {0},
       {},
       2,
       "sim-2",
       false,
       -1,
       -1,
       false},
      {"the chosen reader was in boot mode already", 2, {0}, {}, 2, "sim-1", false, 0, 0, false},
      {"the chosen reader in boot mode, not reached by the switch",
       2,
       {0},
       {},
       2,
       "sim-1",
       true,
       -1,
       0,
       false},
      {"two new, one at the chosen location", 2, {}, {0, 1}, 2, "sim-1", false, -1, 0, false},
      // The chosen reader is not back yet: the stale one without a location is no candidate.
      {"a stale HID ISP without a location, the chosen one not back yet",
       2,
       {1},
       {},
       1,
       "sim-1",
       false,
       -1,
       -1,
       false},
      {"a stale HID ISP without a location, the chosen one back",
       2,
       {1},
       {0},
       1,
       "sim-1",
       false,
       -1,
       0,
       false},
      {"a stale HID ISP without a location, the chosen one unreached",
       2,
       {1},
       {},
       1,
       "sim-1",
       true,
       -1,
       -1,
       false},
      {"PC/SC row with one new HID ISP beside a stale one",
       2,
       {0},
       {1},
       2,
       "",
       false,
       -1,
       1,
       false},
      {"PC/SC row with two new", 2, {}, {0, 1}, 2, "", false, -1, -1, true},
      {"PC/SC row already in boot mode, connect failed", 1, {0}, {}, 1, "", true, -1, 0, false},
      {"PC/SC row switched, only a stale one at a location",
       1,
       {0},
       {},
       1,
       "",
       false,
       -1,
       -1,
       false},
      {"no locations: the new one beside a stale one", 2, {0}, {1}, 0, "", false, -1, 1, false},
      {"no locations: only a stale one, the switch went elsewhere",
       2,
       {0},
       {},
       0,
       "",
       false,
       -1,
       -1,
       false},
      {"no locations: only a stale one, the chosen reader unreached",
       2,
       {0},
       {},
       0,
       "",
       true,
       -1,
       0,
       false},
      {"no locations: the chosen row is the HID ISP itself", 2, {0}, {}, 0, "", false, 0, 0, false},
      {"no locations: the chosen HID ISP is the second of two",
       2,
       {0, 1},
       {},
       0,
       "",
       false,
       1,
       1,
       false},
      {"no locations: two present before, none new", 2, {0, 1}, {}, 0, "", true, -1, -1, true},
      {"none", 1, {}, {}, 1, "sim-1", false, -1, -1, false},
  };
  for (const auto& c : cases) {
    SimBackend sim;
    for (int i = 0; i < c.readers; ++i) {
      // Affects the readers added after it, so it must come just before the first one without a
      // location: with located 1, reader 0 keeps "sim-1" and reader 1 has none.
      if (i == c.located) sim.WithoutLocations();
      SimFaults faults;
      faults.startInBootMode =
          std::find(c.bootBefore.begin(), c.bootBefore.end(), i) != c.bootBefore.end();
      sim.AddReader(faults);
    }
    // The notes must be taken here, after the stale readers are in boot mode and before the others
    // switch; that order is what makes a device old or new to the search.
    IspSearchNotes notes = NoteIspDevices(sim, c.chosen);
    notes.mayBeInBootMode = c.switchMissed;
    if (c.switchedTo >= 0) notes.switchedPath = "sim:" + std::to_string(c.switchedTo) + ":isp";
    for (const int i : c.switchAfter) {
      sim.WithReader(static_cast<std::size_t>(i), [](reader_sim::SimReaderModel& m) {
        // Replays the switch on the model itself: first the command goes in, then comes the step
        // that follows the reading of the answer.
        m.HandleOutput(*reader_link::BuildCommandFrame(reader_link::cmd::kEnterIsp, kTag));
        m.AfterInputReport();
      });
    }
    reader_link::RecordingSleeper sleeper;
    auto found = FindIspDevice(sim, sleeper, nullptr, notes);
    const auto& device = found.device;
    EXPECT_EQ(device != nullptr, c.found >= 0) << c.name;
    EXPECT_EQ(!found.ambiguous.empty(), c.ambiguous) << c.name;
    if (device) {
      // An ISP finish command lands in the reader that was opened.
      ASSERT_TRUE(device->SendOutputReport(reader_link::Report{0x00, 0xAA, 0xBB})) << c.name;
      for (int i = 0; i < c.readers; ++i) {
        sim.WithReader(static_cast<std::size_t>(i), [&](reader_sim::SimReaderModel& m) {
          // Just the last report counts. The switch frame has 0 in byte 1, so a reader that was
          // switched but not opened is not mistaken for the one that got 0xAA.
          const bool reached = !m.outputLog.empty() && m.outputLog.back()[1] == 0xAA;
          EXPECT_EQ(reached, i == c.found) << c.name << ": reader " << i;
        });
      }
      EXPECT_EQ(sleeper.waits, std::vector<std::uint32_t>{500}) << c.name;
    } else {
      // An ambiguous result takes all 42 waits too, so several candidates do not end the search
      // early.
      EXPECT_EQ(sleeper.waits.size(), 42u) << c.name;
    }
  }
}

// What EnterIsp notes for the search: where the switch went, and whether it reached the reader.
TEST(IspSearch, EnterIspNotesWhereTheSwitchWent) {
  {
    // The chosen row is a reader in boot mode itself, without a location.
    SimBackend sim;
    sim.WithoutLocations();
    sim.AddReader({.startInBootMode = true});
    FakePcscClient pcsc;
    DeviceTable table;
    RefreshUpdateDevices(sim, pcsc, table);
    ASSERT_EQ(table.rows[0].productName, "HID ISP");
    const EnterIspResult r = EnterIsp(sim, pcsc, table, {"HID ISP", 0}, kTag);
    // The command reached a reader already in boot mode; its path lets the search accept it
    // although it is not new.
    EXPECT_EQ(r.search.switchedPath, "sim:0:isp");
    EXPECT_FALSE(r.search.mayBeInBootMode);
  }
  {
    // Listed earlier, gone under its name now.
    SimBackend sim;
    FakePcscClient pcsc;
    DeviceTable table;
    // The row is added by hand and the backend stays empty, so the open fails. No path is noted,
    // and the flag lets the search accept a lone device that was in boot mode before.
    table.Add(3, "Simulated Reader");
    const EnterIspResult r = EnterIsp(sim, pcsc, table, {"Simulated Reader", 0}, kTag);
    EXPECT_EQ(r.search.switchedPath, "");
    EXPECT_TRUE(r.search.mayBeInBootMode);
  }
  {
    FakePcscClient pcsc;
    pcsc.readers = std::vector<std::string>{"Virtual PCD 00 00"};
    pcsc.connectOk = false;
    SimBackend sim;
    DeviceTable table;
    RefreshUpdateDevices(sim, pcsc, table);
    // The same table serves both calls, and the connect result alone decides the flag. A failed
    // connect means the command was not delivered, so an old boot-mode device may be the chosen
    // reader.
    EXPECT_TRUE(EnterIsp(sim, pcsc, table, {"Virtual PCD 00 00", 0}, kTag).search.mayBeInBootMode);
    pcsc.connectOk = true;
    EXPECT_FALSE(EnterIsp(sim, pcsc, table, {"Virtual PCD 00 00", 0}, kTag).search.mayBeInBootMode);
  }
}

// Runs the whole update in its constructor and keeps the parts for later checks. The steps share
// sim, since the switch made by EnterIsp has to be still in force when the worker searches.
struct EndToEnd {
  SimBackend sim;
  FakePcscClient pcsc;
  DeviceTable table;
  StatusLog log;
  reader_link::RecordingSleeper sleeper;
  std::string result;

  EndToEnd(SimFaults faults, const std::vector<std::uint8_t>& image) {
    sim.AddReader(faults);
    RefreshUpdateDevices(sim, pcsc, table);
    const EnterIspResult r = EnterIsp(sim, pcsc, table, reader_link::DefaultChoice(table), kTag);
    // EXPECT and not ASSERT, because a fatal assertion returns from its function, which GoogleTest
    // does not allow in a constructor.
    EXPECT_TRUE(r.ok);
    const auto outcome = RunDownloadWorker(sim, image, sleeper, log);
    EXPECT_EQ(outcome.ok, outcome.message == kMsgDownloadOk) << outcome.message;
    result = outcome.message;
  }
  std::vector<std::uint8_t> Flash() {
    std::vector<std::uint8_t> out;
    sim.WithReader(0, [&](reader_sim::SimReaderModel& m) { out = m.ispImage; });
    return out;
  }
};

TEST(DownloadWorker, SimulatedReaderHoldsExactlyTheImage) {
  // With blocks of 32 bytes, 4 is less than one, 64 is exactly two, 100 leaves a rest of 4 and
  // 4113 a rest of 17. A partial last block must not add bytes to the flash.
  for (const std::size_t size : {4u, 64u, 100u, 4096u + 17u}) {
    const auto image = ImageWithTag(size);
    EndToEnd run({}, image);
    EXPECT_EQ(run.result, "Download successful!") << size;
    EXPECT_EQ(run.Flash(), image) << size;
    EXPECT_EQ(run.log.statuses,
              (std::vector<std::string>{"Check ISP ... ...", "Read file!", "Erasing chip flash!",
                                        "Downloading ... ...", "Download successful!"}));
    // Each stage begins just before its first status.
    EXPECT_EQ(run.log.stages,
              (std::vector<std::pair<DownloadStage, std::size_t>>{{DownloadStage::kSearch, 0},
                                                                  {DownloadStage::kErase, 1},
                                                                  {DownloadStage::kDownload, 3}}));
    EXPECT_EQ(run.sim.OpenHandleCount(), 0u);
    // Three waits plus one for each block, rounded up: 100 bytes give 3 + 131 / 32 = 7, and 4113
    // bytes give 3 + 129 = 132.
    EXPECT_EQ(run.sleeper.waits.size(), 3u + (size + 31) / 32) << size;
  }
}

TEST(DownloadWorker, SimulatedFaultsInTheIspPhase) {
  // Report 1 is the enter command, 2 the first erase, 3 the first write; 64 bytes end with 5.
  struct Case {
    const char* name;
    SimFaults faults;
    const char* result;
    bool flashComplete;
  };
  // A refused erase or finish does not spoil the result, as the writes, reports 3 and 4, still put
  // all 64 bytes in place. A refusal or a lost device at report 4 leaves the flash short and ends
  // in "Download aborted!".
  for (const Case& c :
       {Case{"first erase refused", {.refuseNth = 2}, "Download successful!", true},
        Case{"second write refused", {.refuseNth = 4}, "Download aborted!", false},
        Case{"finish refused", {.refuseNth = 5}, "Download successful!", true},
        Case{"device gone mid-write", {.vanishBeforeNth = 4}, "Download aborted!", false}}) {
    const auto image = ImageWithTag(64);
    EndToEnd run(c.faults, image);
    EXPECT_EQ(run.result, c.result) << c.name;
    EXPECT_EQ(run.Flash() == image, c.flashComplete) << c.name;
    EXPECT_EQ(run.sim.OpenHandleCount(), 0u) << c.name;
  }
}

// The absent client has to act like a PC/SC side without readers, so with no HID reader either the
// refresh fails in the usual way.
TEST(AbsentPcsc, ListsNothing) {
  auto pcsc = pcsc_link::MakeAbsentPcscClient();
  SimBackend sim;
  DeviceTable table;
  EXPECT_EQ(RefreshUpdateDevices(sim, *pcsc, table),
            Outcome::Failure(reader_link::FailureKind::kNoReader, "Not find any device!"));
}

}  // namespace
}  // namespace brennor
