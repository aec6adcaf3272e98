/*
 * Checks how a row is filled from the reader table, the user's choice and a clock, and how a run's
 * options decide which history file is written and which is read. Both tests walk a table of
 * cases, and the clock is a pair of lambdas, so times and durations are exact.
 */
#include "history/action_row.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "history/platform.h"

namespace history {
namespace {

TEST(ActionRow, NamesTheReaderAndTakesTheClocksTimes) {
  reader_link::DeviceTable table;
  table.Add(reader_link::kKindHid, "Reader A", "1-2");
  table.rows[0].vendorId = 0x19f5;
  table.rows[0].productId = 0x1009;
  table.rows[0].serialNumber = "SN\x1b[2J";  // outside text, kept as the device gave it
  table.Add(reader_link::kKindPcsc, "Card Reader 0");
  struct Case {
    const char* name;
    reader_link::ReaderChoice choice;
    const char* asked;
    const char* readerName;
    const char* location;
    bool ids;
  };
  // The index decides the result: only 0 and 1 point into the two-row table. With -1 or 5 the
  // chosen name is kept and the ids stay empty, and the location is whatever was asked for, "9-9"
  // or nothing.
  const Case cases[] = {
      {"a HID reader", {"Reader A", 0}, "", "Reader A", "1-2", true},
      {"a PC/SC reader has no ids", {"Card Reader 0", 1}, "", "Card Reader 0", "", false},
      {"text typed over the list", {"typed", -1}, "", "typed", "", false},
      {"a location asked for and not found", {"", -1}, "9-9", "", "9-9", false},
      {"a row past the table's end", {"stale", 5}, "", "stale", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t now = 1000;
    RowClock clock{[] { return std::string("2026-12-18T09:40:01.123Z"); }, [&now] { return now; }};
    ActionRow action("tavrix 1.8.0", Action::kKeyInterval, table, c.choice, c.asked, clock);
    // The clock moves between construction and Finish, from 1000 to 1250, so the row's duration
    // must be 250.
    now += 250;
    const Row& row = action.Finish(reader_link::Outcome::Failure(
        reader_link::FailureKind::kReaderRefused, "Operation failed!"));
    EXPECT_EQ(row.time, "2026-12-18T09:40:01.123Z");
    EXPECT_EQ(row.program, "tavrix");
    EXPECT_EQ(row.version, "1.8.0");
    EXPECT_EQ(row.readerName, c.readerName);
    EXPECT_EQ(row.readerLocation, c.location);
    EXPECT_EQ(row.vendorId.has_value(), c.ids);
    if (c.ids) {
      EXPECT_EQ(*row.productId, 0x1009);
    }
    EXPECT_EQ(row.serialNumber, c.ids ? "SN\x1b[2J" : "");
    EXPECT_FALSE(row.ok);
    EXPECT_EQ(row.failureKind, "reader-refused");
    EXPECT_EQ(row.message, "Operation failed!");
    EXPECT_EQ(row.durationMs, 250);
  }
}

TEST(RecordingPath, SimulatedAndReplayedRunsRecordOnlyWhereTold) {
  setenv("XDG_STATE_HOME", (::testing::TempDir() + "state").c_str(), 1);
  const std::filesystem::path own = DefaultHistoryPath();
  ASSERT_FALSE(own.empty());
  struct Case {
    RecordingChoice choice;
    std::filesystem::path records;
    std::filesystem::path reads;
  };
  // Reading follows the named path, or the default when none is named, whatever the flags. Writing
  // does not: the first and third flags stop it even with "h.db" named, while the second allows it
  // only with a named path.
  const Case cases[] = {
      {{"", false, false, false}, own, own},      {{"h.db", false, false, false}, "h.db", "h.db"},
      {{"", true, false, false}, {}, own},        {{"h.db", true, false, false}, {}, "h.db"},
      {{"", false, true, false}, {}, own},        {{"h.db", false, true, false}, "h.db", "h.db"},
      {{"h.db", false, false, true}, {}, "h.db"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordingPath(c.choice), c.records);
    EXPECT_EQ(ReadingPath(c.choice), c.reads);
  }
}

}  // namespace
}  // namespace history
