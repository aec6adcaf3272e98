// A history another program holds locked, on every platform: named after the wait, written
// once it is free.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "history/database.h"
#include "reader_link/native_text.h"

namespace history {
namespace {

namespace fs = std::filesystem;

TEST(HistoryDatabase, ALockedHistoryIsNamedAfterTheWait) {
  // A folder of this case's own (a cross build's cases share one temporary folder).
  const fs::path folder = fs::path(::testing::TempDir()) / "history_locked";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path path = folder / "h.sqlite3";
  Row row;
  row.time = "2026-12-18T09:00:00.000Z";
  row.program = "tavrix-cli";
  row.action = Action::kKeyInterval;
  row.interval = "16";
  row.ok = true;
  const auto append = [&](OpenOptions options) {
    std::unique_ptr<Database> db;
    if (auto opened = Database::Open(path, options, db); !opened.ok) return opened;
    return db->Append(row);
  };
  ASSERT_TRUE(append({}).ok);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(reader_link::Utf8Path(path).c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  OpenOptions shortWait;
  shortWait.busyTimeoutMs = 20;
  const auto appended = append(shortWait);
  EXPECT_FALSE(appended.ok);
  EXPECT_NE(appended.reason.find("locked"), std::string::npos) << appended.reason;
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(append({}).ok);
}

}  // namespace
}  // namespace history
