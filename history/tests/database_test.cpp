/*
 * Exercises the SQLite history file through its Database class: creating, appending, reading with
 * filters, refusing unsuitable files and two processes writing at once, plus the default path and
 * the time texts. Rows built by SampleRow go in and are read back; where the file itself matters,
 * the tests look at it with plain SQLite calls or compare its bytes. Each test that touches a file
 * has its own path under the temp folder, so rows left by one cannot change another's counts. Two
 * of the faulty-file cases change a file's owner, which needs root.
 */
#include "history/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "history/platform.h"
#include "test_support/ordinary_user.h"

namespace history {
namespace {

namespace fs = std::filesystem;

// This test process's own folder.
fs::path Temp() {
  return ::testing::TempDir();
}

Row SampleRow(std::string time, std::string location, bool ok) {
  Row row;
  row.time = std::move(time);
  row.program = "tavrix-cli";
  row.version = "1.8.0";
  row.action = Action::kScriptLoad;
  row.readerName = "Reader \"one\"\n";
  row.readerLocation = std::move(location);
  row.vendorId = 0x1a2b;
  row.productId = 0x0001;
  row.scriptPath = "/tmp/site.cfg";
  row.scriptSha256 = std::string(64, 'a');
  row.scriptSlot = 2;
  row.interval = "16";
  row.ok = ok;
  row.failureKind = ok ? "" : "device-io";
  row.message = ok ? "Loaded" : "Lost";
  row.durationMs = 42;
  return row;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs SQL on the file directly, as another program would.
void Sql(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // ASSERT leaves only this helper, not the test that called it, so a caller that must stop on
  // failure wraps the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A limit of 0 means no limit, and an empty location or since means no filter, as the query cases
// below rely on.
Query Q(std::string location, std::string since, int limit, bool failedOnly) {
  Query query;
  query.readerLocation = std::move(location);
  query.since = std::move(since);
  query.limit = limit;
  query.failedOnly = failedOnly;
  return query;
}

reader_link::Outcome AppendOne(const fs::path& path, OpenOptions options = {}) {
  std::unique_ptr<Database> db;
  if (auto opened = Database::Open(path, options, db); !opened.ok) return opened;
  return db->Append(SampleRow("2026-12-18T09:00:00.000Z", "1-2", true));
}

TEST(HistoryDatabase, NewFileIsOwnerOnlyInOwnerOnlyFoldersAndKeepsEveryField) {
  // Open has to create the folders as well as the file, and the modes checked below are the ones
  // it gave them.
  const fs::path path = Temp() / "state" / "tavrix-brennor" / "history.sqlite3";
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(path, {}, db).ok);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  const Row row = SampleRow("2026-12-18T09:00:00.000Z", "1-2", false);
  ASSERT_TRUE(db->Append(row).ok);
  std::vector<Row> rows;
  ASSERT_TRUE(db->Read({}, rows).ok);
  ASSERT_EQ(rows.size(), 1u);
  const Row& back = rows[0];
  EXPECT_EQ(back.readerName, row.readerName);
  EXPECT_EQ(back.vendorId, row.vendorId);
  EXPECT_EQ(back.productId, row.productId);
  EXPECT_EQ(back.scriptSlot, row.scriptSlot);
  // Never set in the sample row: it must come back as no value, not as 0.
  EXPECT_EQ(back.imageSize, std::nullopt);
  EXPECT_EQ(back.scriptSha256, row.scriptSha256);
  EXPECT_EQ(back.action, Action::kScriptLoad);
  EXPECT_FALSE(back.ok);
  EXPECT_EQ(back.failureKind, "device-io");
  EXPECT_EQ(back.durationMs, 42);

  // A second, plain connection reads what the file itself holds: write-ahead mode is stored in the
  // file, as is the schema version, so both are seen without going through Database.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
  sqlite3_finalize(s);
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), kSchemaVersion);
  sqlite3_finalize(s);
  sqlite3_close(raw);
}

TEST(HistoryDatabase, AnEmptyFileOfTheUsersIsBroughtUpToTheSchema) {
  // SQLite takes a zero-length file as an empty database, so Open must add the schema to it
  // instead of refusing it.
  const fs::path path = Temp() / "empty.sqlite3";
  { std::ofstream(path).flush(); }
  ASSERT_TRUE(AppendOne(path).ok);
  // Opened again, the rows stay and nothing is migrated twice.
  ASSERT_TRUE(AppendOne(path).ok);
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(path, {}, db).ok);
  std::vector<Row> rows;
  ASSERT_TRUE(db->Read({}, rows).ok);
  EXPECT_EQ(rows.size(), 2u);
}

TEST(HistoryDatabase, ReadingAHistoryThatIsNotThereCreatesNothing) {
  const fs::path path = Temp() / "none" / "history.sqlite3";
  std::unique_ptr<Database> db;
  OpenOptions reading;
  reading.create = false;
  // With create off, a missing file is no error: the open succeeds, the read gives no rows, and
  // not even the folder may appear.
  ASSERT_TRUE(Database::Open(path, reading, db).ok);
  std::vector<Row> rows;
  ASSERT_TRUE(db->Read({}, rows).ok);
  EXPECT_TRUE(rows.empty());
  EXPECT_FALSE(fs::exists(path.parent_path()));
}

TEST(HistoryDatabase, QueriesFilterAndComeNewestFirst) {
  const fs::path path = Temp() / "h.sqlite3";
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(path, {}, db).ok);
  // Appended oldest first, so newest-first results cannot come from insertion order. The first row
  // is one millisecond before 18 December, just outside a since of that date, and the last two
  // share a time to test the tie.
  ASSERT_TRUE(db->Append(SampleRow("2026-12-17T23:59:59.999Z", "1-2", true)).ok);
  ASSERT_TRUE(db->Append(SampleRow("2026-12-18T00:00:00.000Z", "1-3", false)).ok);
  ASSERT_TRUE(db->Append(SampleRow("2026-12-18T10:30:00.500Z", "1-2", false)).ok);
  ASSERT_TRUE(db->Append(SampleRow("2026-12-18T10:30:00.500Z", "1-2", true)).ok);
  struct Case {
    const char* name;
    Query query;
    std::vector<std::string> expected;  // time and location of each row, in order
  };
  const Case cases[] = {
      {"all, newest first; the later of equal times first",
       {},
       {"2026-12-18T10:30:00.500Z 1-2 ok", "2026-12-18T10:30:00.500Z 1-2 failed",
        "2026-12-18T00:00:00.000Z 1-3 failed", "2026-12-17T23:59:59.999Z 1-2 ok"}},
      {"one location", Q("1-3", "", 0, false), {"2026-12-18T00:00:00.000Z 1-3 failed"}},
      {"since a date takes its first millisecond",
       Q("", "2026-12-18", 0, false),
       {"2026-12-18T10:30:00.500Z 1-2 ok", "2026-12-18T10:30:00.500Z 1-2 failed",
        "2026-12-18T00:00:00.000Z 1-3 failed"}},
      {"since a time with Z",
       Q("", "2026-12-18T10:30:00.500Z", 0, false),
       {"2026-12-18T10:30:00.500Z 1-2 ok", "2026-12-18T10:30:00.500Z 1-2 failed"}},
      {"failed only, limited", Q("", "", 1, true), {"2026-12-18T10:30:00.500Z 1-2 failed"}},
      {"a location nothing was done at", Q("9-9", "", 0, false), {}},
  };
  for (const Case& c : cases) {
    std::vector<Row> rows;
    ASSERT_TRUE(db->Read(c.query, rows).ok) << c.name;
    std::vector<std::string> got;
    for (const Row& row : rows) {
      got.push_back(row.time + ' ' + row.readerLocation + (row.ok ? " ok" : " failed"));
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// What each fault leaves: the file (or link) exactly as it was, and its name in the reason.
TEST(HistoryDatabase, FaultyFilesAreNamedAndLeftAsTheyAre) {
  const fs::path dir = Temp();
  struct Case {
    const char* name;
    std::function<void(const fs::path& path)> make;
    const char* reasonHas;
    bool asOrdinaryUser = false;
  };
  const Case cases[] = {
      {"a symbolic link to a good history",
       [&](const fs::path& path) {
         ASSERT_TRUE(AppendOne(dir / "target.sqlite3").ok);
         fs::create_symlink(dir / "target.sqlite3", path);
       },
       "symbolic link"},
      {"a dangling symbolic link",
       [&](const fs::path& path) { fs::create_symlink(dir / "nowhere.sqlite3", path); },
       "symbolic link"},
      {"another user's history",
       [](const fs::path& path) {
         ASSERT_TRUE(AppendOne(path).ok);
         // The history is otherwise good, so only its owner can be the reason for the refusal.
         ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
       },
       "another user's"},
      {"not a database",
       [](const fs::path& path) {
         std::ofstream(path) << std::string(5000, 'x') << "\nnot a database\n";
       },
       "not a history database"},
      {"a database from a newer version",
       [](const fs::path& path) { Sql(path, "PRAGMA user_version = 99"); }, "newer version"},
      {"a folder", [](const fs::path& path) { fs::create_directory(path); }, "not a regular file"},
      {"read-only",
       [&](const fs::path& path) {
         ASSERT_TRUE(AppendOne(path).ok);
         // Permission bits do not hold root back, so the file goes to another user as read-only
         // and the append for this case runs as an ordinary user.
         ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
         ASSERT_EQ(chmod(path.c_str(), 0400), 0);
       },
       "readonly", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // c is a reference into the array, so the pointer difference is its index: the first case
    // works in case-0, the next in case-1, and none sees another's file.
    const fs::path folder = dir / (std::string("case-") + std::to_string(&c - cases));
    fs::create_directory(folder);
    const fs::path path = folder / "history.sqlite3";
    ASSERT_NO_FATAL_FAILURE(c.make(path));
    // Both are taken before the append, to compare after it. is_regular_file follows links, so for
    // the link to a good history the bytes read are the target's; they are compared only where the
    // path is no link.
    const bool link = fs::is_symlink(path);
    const std::string before = fs::is_regular_file(path) ? Bytes(path) : "";
    reader_link::Outcome appended;
    if (c.asOrdinaryUser) {
      ASSERT_NO_FATAL_FAILURE(
          test_support::AsOrdinaryUser([&] { appended = AppendOne(path); }, folder));
    } else {
      appended = AppendOne(path);
    }
    EXPECT_FALSE(appended.ok);
    EXPECT_EQ(appended.kind, reader_link::FailureKind::kFile);
    EXPECT_NE(appended.reason.find(path.string()), std::string::npos) << appended.reason;
    EXPECT_NE(appended.reason.find(c.reasonHas), std::string::npos) << appended.reason;
    EXPECT_EQ(fs::is_symlink(path), link);
    if (!link && fs::is_regular_file(path)) {
      EXPECT_EQ(Bytes(path), before);
    }
    // Opening through the dangling link with creation allowed would make its target, so that file
    // must still be missing.
    EXPECT_FALSE(fs::exists(dir / "nowhere.sqlite3"));
  }
}

TEST(HistoryDatabase, TwoProcessesWritingAtOnceLoseNoRow) {
  const fs::path path = Temp() / "shared.sqlite3";
  constexpr int kRowsEach = 1000;
  pid_t children[2];
  // Nothing opens the file before the fork, since a SQLite connection must not be carried across
  // it. The children therefore also race to create the file and its schema.
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::unique_ptr<Database> db;
      // A child reports through its exit code, 2 for the open and 3 for an append, because a gtest
      // failure inside it would not reach the parent. _exit also skips the exit handlers and
      // buffered output that fork copied from the parent.
      if (!Database::Open(path, {}, db).ok) _exit(2);
      for (int i = 0; i < kRowsEach; ++i) {
        if (!db->Append(SampleRow(UtcNow(), std::to_string(getpid()), true)).ok) _exit(3);
      }
      _exit(0);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(path, {}, db).ok);
  std::vector<Row> rows;
  ASSERT_TRUE(db->Read({}, rows).ok);
  EXPECT_EQ(rows.size(), 2u * kRowsEach);
}

TEST(HistoryDefaultPath, FollowsTheStateFolderRules) {
  struct Case {
    const char* xdgStateHome;  // null: unset
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/x/state", "/home/u", "/x/state/tavrix-brennor/history.sqlite3"},
      {nullptr, "/home/u", "/home/u/.local/state/tavrix-brennor/history.sqlite3"},
      // A relative state folder is ignored, as the base directory rules say.
      {"relative/state", "/home/u", "/home/u/.local/state/tavrix-brennor/history.sqlite3"},
      {"", "/home/u", "/home/u/.local/state/tavrix-brennor/history.sqlite3"},
  };
  for (const Case& c : cases) {
    // An unset variable and an empty one are different states, and both must fall back to HOME.
    if (c.xdgStateHome != nullptr) {
      setenv("XDG_STATE_HOME", c.xdgStateHome, 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    setenv("HOME", c.home, 1);
    EXPECT_EQ(DefaultHistoryPath(), fs::path(c.expected));
  }
}

TEST(HistoryRow, TimesAndSinceTexts) {
  EXPECT_EQ(UtcTimeText(0), "1970-01-01T00:00:00.000Z");
  // Milliseconds since 1970: 20805 whole days, then 34801 seconds, which is 09:40:01, and 123 ms
  // over.
  EXPECT_EQ(UtcTimeText(1797586801123), "2026-12-18T09:40:01.123Z");
  // A time may stop at the day, minute, second or millisecond, and the Z is optional, even after a
  // bare date.
  for (const char* good : {"2026-12-18", "2026-12-18T09:40", "2026-12-18T09:40:01",
                           "2026-12-18T09:40:01.123", "2026-12-18T09:40:01.123Z", "2026-12-18Z"}) {
    EXPECT_TRUE(IsSinceText(good)) << good;
  }
  // Refused here are month 13, a space in place of the T, a one-digit hour, a one-digit fraction
  // and text after a good date.
  for (const char* bad : {"", "yesterday", "2026-13-01", "2026-12-18 09:40", "2026-12-18T9:40",
                          "2026-12-18T09:40:01.1", "2026-12-18'; DROP TABLE actions; --"}) {
    EXPECT_FALSE(IsSinceText(bad)) << bad;
  }
}

}  // namespace
}  // namespace history
