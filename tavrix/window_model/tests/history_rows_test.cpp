// Every action of Tavrix's window that changes a reader leaves its row in the history, in every
// outcome, through the model: no window needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "history/database.h"
#include "reader_sim/sim_backend.h"
#include "tavrix_window_model/panel.h"
#include "ui_common/action_recorder.h"

namespace tavrix_window {
namespace {

namespace fs = std::filesystem;

// ChooseFile answers as a cancelled dialog does and the other calls do nothing, so what a test
// sees comes from the panel and the history alone.
class QuietHost final : public PanelHost {
 public:
  std::optional<std::string> ChooseFile(const FileRequest&) override { return std::nullopt; }
  void FocusControl(int) override {}
  void ShowBusy(bool) override {}
  void Note(const std::string&) override {}
};

// A clock that moves 7 ms each time it is read: the row's duration is the difference.
history::RowClock FixedClock() {
  // The counter sits behind a shared pointer so that copies of the clock go on counting together.
  // The first read gives 7 and the second 14.
  auto now = std::make_shared<std::int64_t>(0);
  return {[] { return std::string("2026-12-18T09:40:01.123Z"); }, [now] { return *now += 7; }};
}

// A started panel on one simulated reader, recording into `path`.
struct RecordingPanel {
  // The program string comes back in the rows as two columns, program "tavrix" and version
  // "1.8.0".
  explicit RecordingPanel(const fs::path& path, reader_sim::SimFaults faults = {},
                          history::RowClock clock = {})
      : recorder(path, "tavrix 1.8.0", std::move(clock)) {
    // The reader has to be there before Start, which fills the reader list; the clicks then act on
    // it without a choice in the box.
    sim.AddReader(faults);
    panel.RecordInto(&recorder);
    panel.Start();
  }
  // The panel is declared last because it is given the members above: they are built before it and
  // destroyed after it.
  reader_sim::SimBackend sim;
  reader_link::RecordingSleeper sleeper;
  QuietHost host;
  ui_common::ActionRecorder recorder;
  TavrixPanel panel{sim, sleeper, host};
};

// A failed read marks the test as failed but still returns the rows it has, so callers assert the
// size before they index.
std::vector<history::Row> Rows(const fs::path& path) {
  std::vector<history::Row> rows;
  EXPECT_TRUE(history::ReadRows(path, {}, rows).ok);
  return rows;
}

// Each case builds a fresh panel, prepares its controls, clicks one button and reads the history
// back. The columns common to all actions are checked in the loop, the rest by the case's own
// function.
TEST(PanelHistory, EachActionAndOutcomeLeavesItsRow) {
  const fs::path script = fs::path(testing::TempDir()) / "site.cfg";
  // The unnamed stream is destroyed at the end of this statement, so the script is flushed and
  // closed before a case loads it.
  std::ofstream(script) << "// one script\nS001:01 02\nR001:00E4\n";
  struct Case {
    const char* name;
    reader_sim::SimFaults faults;
    // Runs after Start and before the click, so it changes controls that already hold their start
    // values.
    std::function<void(TavrixPanel&)> prepare;
    int button;
    history::Action action;
    const char* failureKind;  // null: ok
    std::function<void(const history::Row&)> written;
  };
  const auto noPrepare = [](TavrixPanel&) {};
  const Case cases[] = {
      {"Set",
       {},
       [](TavrixPanel& p) { p.Click(kIdDecimal); },
       kIdSet,
       history::Action::kSet,
       nullptr,
       [](const history::Row& r) {
         // The space at the end makes the whole value match: a longer word that begins with "uid"
         // would not pass.
         EXPECT_NE(r.setOptions.find("--operation uid "), std::string::npos) << r.setOptions;
         EXPECT_NE(r.setOptions.find("--format decimal "), std::string::npos) << r.setOptions;
       }},
      {"Set refused",
       {.refuseNth = 1},
       noPrepare,
       kIdSet,
       history::Action::kSet,
       "reader-refused",
       [](const history::Row& r) { EXPECT_FALSE(r.setOptions.empty()); }},
      {"Set, the reader gone",
       {.vanishBeforeNth = 1},
       noPrepare,
       kIdSet,
       history::Action::kSet,
       "device-io",
       [](const history::Row&) {}},
      // A key typed by the user is a secret: the row says only that one was given.
      {"Set with a card key",
       {},
       [](TavrixPanel& p) {
         // The panel starts on the UID operation with the key box disabled; these two clicks
         // choose card data with a Mifare One key before the key is typed.
         p.Click(kIdIso14443aData);
         p.Click(kIdMifareOne);
         p.TextChanged(kIdKeyData, "A1B2C3D4E5F6");
       },
       kIdSet,
       history::Action::kSet,
       nullptr,
       [](const history::Row& r) {
         EXPECT_EQ(r.setOptions.find("A1B2C3D4E5F6"), std::string::npos) << r.setOptions;
         EXPECT_NE(r.setOptions.find("--key-data '<not recorded>'"), std::string::npos);
       }},
      {"script load",
       {},
       [&script](TavrixPanel& p) {
         p.TextChanged(kIdScriptPath, script.string());
         p.TextChanged(kIdInterval, "20");
       },
       kIdLoadConfig,
       history::Action::kScriptLoad,
       nullptr,
       [&script](const history::Row& r) {
         EXPECT_EQ(r.scriptPath, script.string());
         // A SHA-256 digest is 32 bytes, which makes 64 hex digits.
         EXPECT_EQ(r.scriptSha256.size(), 64u);
         EXPECT_EQ(r.scriptSlot, 1);
         EXPECT_EQ(r.interval, "20");
       }},
      {"script load without a file",
       {},
       noPrepare,
       kIdLoadConfig,
       history::Action::kScriptLoad,
       "bad-input",
       [](const history::Row& r) { EXPECT_EQ(r.scriptSha256, ""); }},
      // The box's text as the reader gets it: clamped to the interval's range.
      {"key interval",
       {},
       [](TavrixPanel& p) { p.TextChanged(kIdInterval, "300"); },
       kIdSetTime,
       history::Action::kKeyInterval,
       nullptr,
       [](const history::Row& r) { EXPECT_EQ(r.interval, "255"); }},
      {"key interval refused",
       {.refuseNth = 1},
       noPrepare,
       kIdSetTime,
       history::Action::kKeyInterval,
       "reader-refused",
       [](const history::Row& r) { EXPECT_EQ(r.interval, "16"); }},
      {"test command",
       {},
       [](TavrixPanel& p) { p.TextChanged(kIdCmd, "E1"); },
       kIdSend,
       history::Action::kTestCommand,
       nullptr,
       [](const history::Row& r) { EXPECT_EQ(r.command, "E1"); }},
      {"test command, the reader gone",
       {.vanishBeforeNth = 1},
       noPrepare,
       kIdSend,
       history::Action::kTestCommand,
       "device-io",
       [](const history::Row& r) { EXPECT_EQ(r.command, "E0 03"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The database is named after the case, so names must differ: a repeated one would find the
    // earlier case's row and break the count of one.
    const fs::path path = fs::path(testing::TempDir()) / (std::string(c.name) + ".sqlite3");
    RecordingPanel recording(path, c.faults, FixedClock());
    TavrixPanel& panel = recording.panel;
    c.prepare(panel);
    panel.Click(c.button);
    // The recorder is still alive here, so the row must be readable from the file as soon as Click
    // returns.
    const std::vector<history::Row> rows = Rows(path);
    // This assertion ends the whole test, later cases included, because rows[0] does not exist
    // when no row was written.
    ASSERT_EQ(rows.size(), 1u) << panel.Status();
    const history::Row& row = rows[0];
    EXPECT_EQ(row.action, c.action);
    EXPECT_EQ(row.program, "tavrix");
    EXPECT_EQ(row.version, "1.8.0");
    EXPECT_EQ(row.time, "2026-12-18T09:40:01.123Z");
    // Exactly one step of the clock: a third reading between start and end would make it 14.
    EXPECT_EQ(row.durationMs, 7);
    EXPECT_EQ(row.readerName, "Simulated Reader");
    EXPECT_EQ(row.readerLocation, "sim-1");
    EXPECT_EQ(row.vendorId, reader_sim::kSimVendorId);
    EXPECT_EQ(row.ok, c.failureKind == nullptr);
    // The null pointer is replaced by "" first, since a string cannot be compared with null.
    EXPECT_EQ(row.failureKind, c.failureKind != nullptr ? c.failureKind : "");
    // The row's message is the status line's.
    EXPECT_EQ(row.message, panel.Status());
    c.written(row);
  }
}

// Actions that change no reader leave no row; a reader typed over the list is named as typed.
TEST(PanelHistory, OnlyActionsOnAReaderAreRecorded) {
  const fs::path path = fs::path(testing::TempDir()) / "history.sqlite3";
  RecordingPanel recording(path);
  TavrixPanel& panel = recording.panel;
  // QuietHost gives no file to the open button, and the other clicks only refresh the list or
  // change choices.
  for (const int id : {kIdRefresh, kIdOpenConfig, kIdDecimal, kIdMifareOne}) panel.Click(id);
  panel.FocusLeft(kIdInterval);
  // The file must be absent, not just empty: neither starting the panel nor these actions may
  // create the database.
  EXPECT_FALSE(fs::exists(path));
  // Index -1 means the text matches no row of the list, so Send finds no reader. The row keeps the
  // typed name, has no location and fails as "no-reader".
  panel.BoxChanged(kIdReaderBox, -1, "Other Reader");
  panel.Click(kIdSend);
  const std::vector<history::Row> rows = Rows(path);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].readerName, "Other Reader");
  EXPECT_EQ(rows[0].readerLocation, "");
  EXPECT_EQ(rows[0].failureKind, "no-reader");
  // The History dialog of that name shows the row.
  EXPECT_EQ(panel.HistoryOfChosenReader().lines.size(), 1u);
}

// A history that cannot take the row is named once, after the action's own message, and the
// action's outcome stays what it was.
TEST(PanelHistory, ARowThatCannotBeWrittenIsNamedOnceInTheStatusLine) {
  const fs::path path = fs::path(testing::TempDir()) / "garbage.sqlite3";
  // 4096 letters lack the header of an SQLite database, so the file exists but cannot be opened as
  // one.
  std::ofstream(path) << std::string(4096, 'x');
  RecordingPanel recording(path);
  TavrixPanel& panel = recording.panel;
  panel.Click(kIdSetTime);
  // Only the beginning is compared, because the text after the path gives details this test does
  // not fix.
  const std::string expected = "Set Time Success! - Cannot use the history: " + path.string();
  EXPECT_EQ(panel.Status().substr(0, expected.size()), expected);
  EXPECT_EQ(panel.Status().find('\n'), std::string::npos);
  panel.Click(kIdSetTime);
  EXPECT_EQ(panel.Status(), "Set Time Success!");
  // The unusable file keeps its size: it is not replaced by a new database.
  EXPECT_EQ(fs::file_size(path), 4096u);
  std::vector<std::uint8_t> interval;
  // The value goes into a vector so that a callback that never runs leaves it empty and fails the
  // comparison, where a plain number could pass by chance.
  recording.sim.WithReader(0, [&](reader_sim::SimReaderModel& m) { interval = {m.interval}; });
  EXPECT_EQ(interval, std::vector<std::uint8_t>{16});
}

}  // namespace
}  // namespace tavrix_window
