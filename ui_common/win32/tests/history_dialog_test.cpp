// The native History dialog over a history the test writes: the chosen reader's rows, newest
// first, the notice when there are none, Copy's text, and the keys that close it.
#include "ui_common_win32/history_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dialog_driver.h"
#include "history/database.h"
#include "history/row_text.h"

namespace ui_common_win32 {
namespace {

using testing::Click;
using testing::ClipboardText;
using testing::ControlText;
using testing::PumpWaiting;
using testing::SendKey;

// The tests build their expected lines from this too, so a row written in SetUp and one made again
// with the same arguments must give the same text.
history::Row IntervalRow(std::string time, std::string location, bool ok) {
  history::Row row;
  row.time = std::move(time);
  row.program = "tavrix-cli";
  row.version = "1.8.0";
  row.action = history::Action::kKeyInterval;
  row.readerName = "Reader A";
  row.readerLocation = std::move(location);
  row.interval = "16";
  row.ok = ok;
  row.failureKind = ok ? "" : "device-io";
  row.message = ok ? "Set Time Success!" : "Lost\nthe reader";  // outside text with a line end
  row.durationMs = 5;
  return row;
}

// Each test gets its own database file, named after it, and a table of two readers of which only
// the first has rows.
class HistoryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::path(::testing::TempDir()) /
            (std::string("history_dialog_") + test->name() + ".sqlite3");
    // Rows left by an earlier run would otherwise add to the ones counted here.
    std::filesystem::remove(path_);
    std::unique_ptr<history::Database> db;
    ASSERT_TRUE(history::Database::Open(path_, {}, db).ok);
    // All three rows carry the same reader name; the middle one differs only in location, so it
    // shows whether the view selects by location as well.
    for (const auto& row : {IntervalRow("2026-12-18T09:00:00.000Z", "1-2", true),
                            IntervalRow("2026-12-18T09:05:00.000Z", "1-3", true),
                            IntervalRow("2026-12-18T09:10:00.000Z", "1-2", false)}) {
      ASSERT_TRUE(db->Append(row).ok);
    }
    table_.Add(reader_link::kKindHid, "Reader A", "1-2");
    // No row has this name or location, which gives the second test its empty history.
    table_.Add(reader_link::kKindHid, "Reader B", "9-9");
  }

  // The row is an index into the device table: 0 is the reader with history, 1 the one without.
  ui_common::HistoryView ViewOf(int row) {
    const auto& entry = table_.rows[static_cast<std::size_t>(row)];
    return ui_common::LoadHistoryView(path_, table_, {entry.productName, row});
  }

  std::vector<std::string> ListLines(HWND dialog) {
    std::vector<std::string> lines;
    HWND list = GetDlgItem(dialog, HistoryDialog::kListId);
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // The length leaves out the terminator, which LB_GETTEXT writes over the string's own.
      std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
      SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
      lines.push_back(Narrow(text));
    }
    return lines;
  }

  std::filesystem::path path_;
  reader_link::DeviceTable table_;
};

TEST_F(HistoryDialogTest, ShowsTheChosenReadersRowsNewestFirstAndCopiesThem) {
  HistoryDialog dialog(GetModuleHandleW(nullptr), ViewOf(0));
  HWND window = dialog.Create(nullptr);
  ASSERT_NE(window, nullptr);
  PumpWaiting(window);
  EXPECT_EQ(WindowText(window), "History of Reader A at 1-2");
  const std::string newest =
      history::RowLine(IntervalRow("2026-12-18T09:10:00.000Z", "1-2", false));
  const std::string oldest = history::RowLine(IntervalRow("2026-12-18T09:00:00.000Z", "1-2", true));
  // The line end inside the message has to appear as a backslash and an n, so that one row stays
  // one line in the list and in the copied text.
  EXPECT_NE(newest.find("Lost\\nthe reader"), std::string::npos) << newest;
  // The row of 09:05 belongs to location 1-3 and must be absent.
  EXPECT_EQ(ListLines(window), (std::vector<std::string>{newest, oldest}));
  EXPECT_EQ(ControlText(window, HistoryDialog::kNoticeId), "");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, HistoryDialog::kCopyId)));
  // The list has the keyboard first.
  EXPECT_EQ(GetFocus(), GetDlgItem(window, HistoryDialog::kListId));

  // Nothing selected: every line; a selection: those lines.
  Click(window, HistoryDialog::kCopyId);
  // Every copied line ends in CR LF, the last one included.
  EXPECT_EQ(ClipboardText(), newest + "\r\n" + oldest + "\r\n");
  // Index 1 is the second line of the list, the oldest row.
  SendDlgItemMessageW(window, HistoryDialog::kListId, LB_SETSEL, TRUE, 1);
  Click(window, HistoryDialog::kCopyId);
  EXPECT_EQ(ClipboardText(), oldest + "\r\n");

  SendKey(window, VK_ESCAPE);
  // What the key posted is still waiting after SendKey; the window is gone only once it has run.
  PumpWaiting(window);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(HistoryDialogTest, AReaderWithoutRowsShowsTheNotice) {
  HistoryDialog dialog(GetModuleHandleW(nullptr), ViewOf(1));
  HWND window = dialog.Create(nullptr);
  ASSERT_NE(window, nullptr);
  PumpWaiting(window);
  EXPECT_TRUE(ListLines(window).empty());
  EXPECT_EQ(ControlText(window, HistoryDialog::kNoticeId), ui_common::kMsgHistoryEmpty);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, HistoryDialog::kCopyId)));
  // With no rows to read, the keyboard starts on the Close button instead of the list.
  EXPECT_EQ(GetFocus(), GetDlgItem(window, IDCANCEL));
  SendKey(window, VK_RETURN);  // Close is the default button
  PumpWaiting(window);
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace ui_common_win32
