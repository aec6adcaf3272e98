/*
 * Checks what LoadHistoryView makes of a stored history and what HistoryClipboardText copies from
 * it. The fixture writes its rows to a database file on disk and fills a device table; a test then
 * passes that path, the table and a reader choice, and compares the title, lines and notice that
 * come back. The clipboard test needs neither file nor table and builds its view by hand.
 */
#include "ui_common/history_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "history/database.h"

namespace ui_common {
namespace {

namespace fs = std::filesystem;

// The fixed values come back in the line test below: "tavrix 1.8.0", "interval 20" and "12 ms". A
// row with ok false also gets a failure kind and a message, which that line shows as "failed
// (reader-refused): Operation failed!".
history::Row RowAt(std::string time, std::string name, std::string location, bool ok = true) {
  history::Row row;
  row.time = std::move(time);
  row.program = "tavrix";
  row.version = "1.8.0";
  row.action = history::Action::kKeyInterval;
  row.readerName = std::move(name);
  row.readerLocation = std::move(location);
  row.interval = "20";
  row.ok = ok;
  if (!ok) {
    row.failureKind = "reader-refused";
    row.message = "Operation failed!";
  }
  row.durationMs = 12;
  return row;
}

// Two HID readers at their locations, a PC/SC reader without one, and a second reader
// without one under another name; the rows are written out of time order.
class HistoryViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::path(::testing::TempDir()) / "history.sqlite3";
    // The handle is local, so the database is closed when SetUp returns and the tests read the
    // rows from the file.
    std::unique_ptr<history::Database> db;
    ASSERT_TRUE(history::Database::Open(path_, {}, db).ok);
    for (const auto& row : {
             RowAt("2026-12-18T09:00:00.000Z", "Reader A", "1-2"),
             RowAt("2026-12-18T11:00:00.000Z", "Reader A", "1-2", false),
             RowAt("2026-12-18T10:00:00.000Z", "Reader B", "1-3"),
             RowAt("2026-12-18T10:30:00.000Z", "Reader A", "1-2"),
             RowAt("2026-12-18T08:00:00.000Z", "Card Reader 0", ""),
             RowAt("2026-12-18T08:30:00.000Z", "Other Reader 0", ""),
         }) {
      // A fatal failure here keeps the test body from running on a half-filled history.
      ASSERT_TRUE(db->Append(row).ok);
    }
    // The order of these calls sets the row numbers that the reader choices use: Reader A is 0,
    // Reader B is 1, Card Reader 0 is 2. "Other Reader 0" is left out on purpose of its test case,
    // which reaches it by name with row -1.
    table_.Add(reader_link::kKindHid, "Reader A", "1-2");
    table_.Add(reader_link::kKindHid, "Reader B", "1-3");
    table_.Add(reader_link::kKindPcsc, "Card Reader 0");
  }

  // The time column of each line.
  static std::vector<std::string> Times(const HistoryView& view) {
    std::vector<std::string> times;
    // A line without a tab would be kept whole, since find then returns npos.
    for (const auto& line : view.lines) times.push_back(line.substr(0, line.find('\t')));
    return times;
  }

  fs::path path_;
  reader_link::DeviceTable table_;
};

TEST_F(HistoryViewTest, ListsTheChosenReadersRowsNewestFirst) {
  struct Case {
    const char* name;
    reader_link::ReaderChoice choice;
    std::string title;
    std::vector<std::string> times;
  };
  // Reader A's rows were appended as 09:00, 11:00, 10:30, so the expected 11:00, 10:30, 09:00
  // can't come from insertion order, forwards or backwards.
  const Case cases[] = {
      {"a HID reader by its location",
       {"Reader A", 0},
       "History of Reader A at 1-2",
       {"2026-12-18T11:00:00.000Z", "2026-12-18T10:30:00.000Z", "2026-12-18T09:00:00.000Z"}},
      {"another location",
       {"Reader B", 1},
       "History of Reader B at 1-3",
       {"2026-12-18T10:00:00.000Z"}},
      // No location: the rows without one that carry its name, not every reader's.
      {"a reader without a location",
       {"Card Reader 0", 2},
       "History of Card Reader 0",
       {"2026-12-18T08:00:00.000Z"}},
      {"a name typed over the list",
       {"Other Reader 0", -1},
       "History of Other Reader 0",
       {"2026-12-18T08:30:00.000Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HistoryView view = LoadHistoryView(path_, table_, c.choice);
    EXPECT_EQ(view.title, c.title);
    EXPECT_EQ(Times(view), c.times);
    EXPECT_TRUE(view.notice.empty()) << view.notice;
    EXPECT_FALSE(view.unreadable);
  }
}

TEST_F(HistoryViewTest, EachLineIsTheHistoryCommandsLine) {
  // Reader A's newest row is the failed one at 11:00, so this one comparison covers the failure
  // text as well as the ordinary columns.
  const HistoryView view = LoadHistoryView(path_, table_, {"Reader A", 0});
  ASSERT_FALSE(view.lines.empty());
  EXPECT_EQ(view.lines[0],
            "2026-12-18T11:00:00.000Z\ttavrix 1.8.0\tinterval\t1-2\tReader A\t"
            "failed (reader-refused): Operation failed!\tinterval 20\t12 ms");
}

TEST_F(HistoryViewTest, SaysWhyThereAreNoLines) {
  // The directory "none" is not created here; the check after the loop relies on that to show that
  // loading did not create it either.
  const fs::path missing = fs::path(::testing::TempDir()) / "none" / "history.sqlite3";
  const fs::path garbage = fs::path(::testing::TempDir()) / "garbage.sqlite3";
  // The temporary stream is flushed and closed at the end of this statement, so all 4096 bytes are
  // on disk before the file is loaded.
  std::ofstream(garbage) << std::string(4096, 'x');
  struct Case {
    const char* name;
    fs::path path;
    reader_link::ReaderChoice choice;
    std::string notice;  // its start
    bool unreadable;
  };
  // The first four cases are ordinary states with nothing to list, so unreadable stays false; just
  // the file that exists but can't be used sets it.
  const Case cases[] = {
      {"a run that keeps no history", {}, {"Reader A", 0}, kMsgHistoryNotKept, false},
      {"no reader chosen", path_, {"", -1}, kMsgHistoryNoReader, false},
      {"nothing recorded for the reader", path_, {"Reader C", -1}, kMsgHistoryEmpty, false},
      {"no history file yet", missing, {"Reader A", 0}, kMsgHistoryEmpty, false},
      {"a file that is no history",
       garbage,
       {"Reader A", 0},
       "Cannot use the history: " + garbage.string() + ": ",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HistoryView view = LoadHistoryView(c.path, table_, c.choice);
    EXPECT_TRUE(view.lines.empty());
    // Compares as many characters as the expected text has, because the notice for the garbage
    // file goes on with a reason that is not pinned here.
    EXPECT_EQ(view.notice.substr(0, c.notice.size()), c.notice) << view.notice;
    EXPECT_EQ(view.unreadable, c.unreadable);
    EXPECT_EQ(view.notice.find('\n'), std::string::npos);
  }
  // Reading neither makes nor mends a file.
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  EXPECT_EQ(fs::file_size(garbage), 4096u);
}

TEST_F(HistoryViewTest, ANameFromADeviceStaysOneLine) {
  // A table of its own, so that the reader with the newline and the escape character is row 0.
  reader_link::DeviceTable table;
  table.Add(reader_link::kKindHid, "Evil\nReader\x1b[2J", "1-9");
  {
    // The inner scope closes the database before the view is loaded from the same path.
    std::unique_ptr<history::Database> db;
    ASSERT_TRUE(history::Database::Open(path_, {}, db).ok);
    ASSERT_TRUE(db->Append(RowAt("2026-12-18T12:00:00.000Z", "Evil\nReader\x1b[2J", "1-9")).ok);
  }
  const HistoryView view = LoadHistoryView(path_, table, {"Evil\nReader\x1b[2J", 0});
  // The control characters are expected in visible form: the newline as a backslash and "n", the
  // escape character as the four characters \x1b.
  EXPECT_EQ(view.title, "History of Evil\\nReader\\x1b[2J at 1-9");
  ASSERT_EQ(view.lines.size(), 1u);
  EXPECT_EQ(view.lines[0].find('\n'), std::string::npos);
  EXPECT_EQ(view.lines[0].find('\x1b'), std::string::npos);
}

TEST(HistoryClipboard, CopiesTheSelectedLinesInTheOrderShownOrAll) {
  HistoryView view;
  view.lines = {"first", "second", "third"};
  struct Case {
    std::vector<int> selected;
    std::string text;
  };
  // No selection means all lines. {2, 0} gives "first" before "third", so the order of the view
  // counts and not that of the selection, and {1, 1} gives "second" once. Each copied line ends
  // with a newline.
  const Case cases[] = {
      {{}, "first\nsecond\nthird\n"},
      {{2, 0}, "first\nthird\n"},
      {{1, 1}, "second\n"},
      // Out of range: left out, never read.
      {{-1, 3, 1}, "second\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HistoryClipboardText(view, c.selected), c.text);
  }
  // With no lines to copy, "all" is the empty text, without a lone newline.
  EXPECT_EQ(HistoryClipboardText(HistoryView{}, {}), "");
}

}  // namespace
}  // namespace ui_common
