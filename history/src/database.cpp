/*
 * Keeps the rows of actions in an SQLite file. Open checks the file, connects to it, reads its
 * schema version and runs the migrations it lacks under the write lock; the caller gets the
 * Database only once all of that has succeeded. Append and Read then work on that connection, both
 * through one column list whose order ties a row's fields to the table. Where no file was found
 * and none was to be made, the handle is null: Read gives no rows and Append refuses. Failures
 * come back as outcomes of kind kFile.
 */
#include "history/database.h"

#include <sqlite3.h>

#include <array>
#include <string_view>

#include "history/platform.h"

namespace history {

namespace {

constexpr std::string_view kMsgCannotUse = "Cannot use the history";

// Each entry brings a file of schema version i to version i + 1, in one transaction with the
// version's change.
constexpr std::array<const char*, kSchemaVersion> kMigrations = {
    "CREATE TABLE actions ("
    " id INTEGER PRIMARY KEY,"
    " time TEXT NOT NULL,"
    " program TEXT NOT NULL,"
    " version TEXT NOT NULL,"
    " action TEXT NOT NULL,"
    " reader_name TEXT NOT NULL,"
    " reader_location TEXT NOT NULL,"
    " vendor_id INTEGER,"
    " product_id INTEGER,"
    " serial_number TEXT NOT NULL,"
    " set_options TEXT NOT NULL,"
    " script_path TEXT NOT NULL,"
    " script_sha256 TEXT NOT NULL,"
    " script_slot INTEGER,"
    " key_interval TEXT NOT NULL,"
    " command TEXT NOT NULL,"
    " image_size INTEGER,"
    " image_sha256 TEXT NOT NULL,"
    " signature_state TEXT NOT NULL,"
    " ok INTEGER NOT NULL,"
    " failure_kind TEXT NOT NULL,"
    " message TEXT NOT NULL,"
    " duration_ms INTEGER NOT NULL);"
    "CREATE INDEX actions_by_time ON actions (time);",
};

// Append binds and Read fetches by position in this list, so a column added or moved here needs
// the same change in both, and a new one needs another placeholder in the INSERT. The id is left
// out: SQLite assigns it.
constexpr const char* kColumns =
    "time, program, version, action, reader_name, reader_location, vendor_id, product_id,"
    " serial_number, set_options, script_path, script_sha256, script_slot, key_interval,"
    " command, image_size, image_sha256, signature_state, ok, failure_kind, message,"
    " duration_ms";

// Finalizes on each way out of its scope; a null handle, as after a failed prepare, does no harm
// there. Statements have to be gone before the connection closes, since sqlite3_close refuses
// while one is left.
struct Statement {
  sqlite3_stmt* handle = nullptr;
  ~Statement() { sqlite3_finalize(handle); }
};

// SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary such as the action name's string
// may end before the step. An empty text is bound as '' and not as NULL, which the NOT NULL
// columns would reject.
void BindText(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

template <typename T>
void BindOptional(sqlite3_stmt* s, int index, const std::optional<T>& value) {
  if (value) {
    sqlite3_bind_int64(s, index, static_cast<sqlite3_int64>(*value));
  } else {
    sqlite3_bind_null(s, index);
  }
}

// The text is fetched before its byte count: sqlite3_column_text may convert the value, and the
// count then fits the converted text. NULL gives an empty string.
std::string ColumnText(sqlite3_stmt* s, int index) {
  const auto* text = sqlite3_column_text(s, index);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<std::size_t>(sqlite3_column_bytes(s, index))};
}

// Tells an absent value from a zero: NULL gives nullopt, a stored 0 gives 0.
template <typename T>
std::optional<T> ColumnOptional(sqlite3_stmt* s, int index) {
  if (sqlite3_column_type(s, index) == SQLITE_NULL) return std::nullopt;
  return static_cast<T>(sqlite3_column_int64(s, index));
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace

// sqlite3_errmsg speaks of the connection's latest call, so this has to run before another call on
// it, a ROLLBACK included. A null handle here means that sqlite3_open_v2 could not allocate the
// connection.
reader_link::Outcome Database::Failed(const std::string& what) const {
  const char* words = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
  return reader_link::Outcome::Failure(reader_link::FailureKind::kFile, kMsgCannotUse,
                                       PathText(path_) + ": " + what + ": " + words);
}

reader_link::Outcome Database::Open(const std::filesystem::path& path, const OpenOptions& options,
                                    std::unique_ptr<Database>& opened) {
  opened.reset();
  bool exists = false;
  if (auto checked = CheckHistoryFile(path, options.create, exists); !checked.ok) {
    return reader_link::Outcome::Failure(reader_link::FailureKind::kFile, kMsgCannotUse,
                                         PathText(path) + ": " + checked.reason);
  }
  if (!exists) {
    // Nothing recorded yet: an empty history to read, no file made for it.
    opened.reset(new Database(nullptr, path));
    return reader_link::Outcome::Success({});
  }
  sqlite3* db = nullptr;
  // The file was checked above; a link put in its place since is still not followed.
  const int rc = sqlite3_open_v2(PathText(path).c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, DatabaseFileLayer());
  // Owned before rc is looked at: a failed sqlite3_open_v2 usually still gives a handle, which
  // holds the error's words and has to be closed.
  std::unique_ptr<Database> database(new Database(db, path));
  if (rc != SQLITE_OK) return database->Failed("cannot open it");
  sqlite3_busy_timeout(db, options.busyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  // A file that is no database fails here, before anything is written into it.
  int version = 0;
  {
    Statement s;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s.handle, nullptr) != SQLITE_OK ||
        sqlite3_step(s.handle) != SQLITE_ROW) {
      return database->Failed("not a history database");
    }
    version = sqlite3_column_int(s.handle, 0);
  }
  // Refused ahead of the journal setting and the migrations, which could write into the file. A
  // newly made, empty file reads as version 0 and goes on.
  if (version > kSchemaVersion) {
    return reader_link::Outcome::Failure(
        reader_link::FailureKind::kFile, kMsgCannotUse,
        PathText(path) + ": written by a newer version (schema " + std::to_string(version) + ")");
  }
  // Readers and one writer at a time, each program in its own process.
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    return database->Failed("cannot set its journal");
  }
  // This also runs when the file is opened only to be read, so reading an older history upgrades
  // it.
  if (version < kSchemaVersion) {
    // Another program may be bringing the same file up to date: the version is read again
    // inside the write lock.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return database->Failed("cannot lock it");
    }
    Statement s;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s.handle, nullptr) != SQLITE_OK ||
        sqlite3_step(s.handle) != SQLITE_ROW) {
      const auto failed = database->Failed("cannot read its version");
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return failed;
    }
    version = sqlite3_column_int(s.handle, 0);
    // Ends the read before the schema changes; the null handle then keeps the destructor from
    // finalizing the statement a second time.
    sqlite3_finalize(s.handle);
    s.handle = nullptr;
    // From version 0, kMigrations[0] runs and the same batch sets user_version to 1. If another
    // program got there first, the version read under the lock is 1, the loop does nothing and
    // COMMIT ends an empty transaction.
    for (int v = version; v < kSchemaVersion; ++v) {
      const std::string step = std::string(kMigrations[static_cast<std::size_t>(v)]) +
                               "PRAGMA user_version = " + std::to_string(v + 1) + ';';
      if (sqlite3_exec(db, step.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const auto failed = database->Failed("cannot bring it up to date");
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return failed;
      }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      const auto failed = database->Failed("cannot bring it up to date");
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return failed;
    }
  }
  opened = std::move(database);
  return reader_link::Outcome::Success({});
}

Database::~Database() {
  sqlite3_close(db_);
}

reader_link::Outcome Database::Append(const Row& row) {
  if (db_ == nullptr) {
    return reader_link::Outcome::Failure(reader_link::FailureKind::kFile, kMsgCannotUse,
                                         PathText(path_) + ": opened for reading only");
  }
  Statement s;
  const std::string sql = std::string("INSERT INTO actions (") + kColumns +
                          ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.handle, nullptr) != SQLITE_OK) {
    return Failed("cannot add the row");
  }
  // Placeholders count from 1, hence ++i from 0; result columns count from 0, hence i++ in Read.
  int i = 0;
  BindText(s.handle, ++i, row.time);
  BindText(s.handle, ++i, row.program);
  BindText(s.handle, ++i, row.version);
  BindText(s.handle, ++i, std::string(ActionName(row.action)));
  BindText(s.handle, ++i, row.readerName);
  BindText(s.handle, ++i, row.readerLocation);
  BindOptional(s.handle, ++i, row.vendorId);
  BindOptional(s.handle, ++i, row.productId);
  BindText(s.handle, ++i, row.serialNumber);
  BindText(s.handle, ++i, row.setOptions);
  BindText(s.handle, ++i, row.scriptPath);
  BindText(s.handle, ++i, row.scriptSha256);
  BindOptional(s.handle, ++i, row.scriptSlot);
  BindText(s.handle, ++i, row.interval);
  BindText(s.handle, ++i, row.command);
  BindOptional(s.handle, ++i, row.imageSize);
  BindText(s.handle, ++i, row.imageSha256);
  BindText(s.handle, ++i, row.signatureState);
  sqlite3_bind_int(s.handle, ++i, row.ok ? 1 : 0);
  BindText(s.handle, ++i, row.failureKind);
  BindText(s.handle, ++i, row.message);
  sqlite3_bind_int64(s.handle, ++i, row.durationMs);
  // A finished INSERT gives SQLITE_DONE; a lock that outlasts the busy timeout or a broken
  // constraint shows up here.
  if (sqlite3_step(s.handle) != SQLITE_DONE) return Failed("cannot add the row");
  return reader_link::Outcome::Success({});
}

reader_link::Outcome Database::Read(const Query& query, std::vector<Row>& rows) {
  rows.clear();
  if (db_ == nullptr) return reader_link::Outcome::Success({});
  // Times are compared as text, and '.' sorts before 'Z': against a bound ending 09:40:01Z, a row
  // of 09:40:01.123Z would be left out. Without the Z the bound is the beginning of that row's
  // time and sorts before it.
  std::string since = query.since;
  if (since.ends_with('Z')) since.pop_back();
  // A numbered parameter is bound once and used twice; an empty text or a 0 switches its condition
  // off. Rows of the same millisecond are ordered by id, the higher first.
  const std::string sql = std::string("SELECT ") + kColumns +
                          " FROM actions WHERE (?1 = '' OR reader_location = ?1)"
                          " AND (?2 = '' OR time >= ?2) AND (?3 = 0 OR ok = 0)"
                          " ORDER BY time DESC, id DESC LIMIT ?4";
  Statement s;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.handle, nullptr) != SQLITE_OK) {
    return Failed("cannot read it");
  }
  BindText(s.handle, 1, query.readerLocation);
  BindText(s.handle, 2, since);
  sqlite3_bind_int(s.handle, 3, query.failedOnly ? 1 : 0);
  // SQLite takes a negative LIMIT as no limit, while LIMIT 0 would select nothing.
  sqlite3_bind_int64(s.handle, 4, query.limit > 0 ? query.limit : -1);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(s.handle)) == SQLITE_ROW) {
    Row row;
    int i = 0;
    row.time = ColumnText(s.handle, i++);
    row.program = ColumnText(s.handle, i++);
    row.version = ColumnText(s.handle, i++);
    row.action = ActionFromName(ColumnText(s.handle, i++)).value_or(Action::kSet);
    row.readerName = ColumnText(s.handle, i++);
    row.readerLocation = ColumnText(s.handle, i++);
    row.vendorId = ColumnOptional<std::uint16_t>(s.handle, i++);
    row.productId = ColumnOptional<std::uint16_t>(s.handle, i++);
    row.serialNumber = ColumnText(s.handle, i++);
    row.setOptions = ColumnText(s.handle, i++);
    row.scriptPath = ColumnText(s.handle, i++);
    row.scriptSha256 = ColumnText(s.handle, i++);
    row.scriptSlot = ColumnOptional<int>(s.handle, i++);
    row.interval = ColumnText(s.handle, i++);
    row.command = ColumnText(s.handle, i++);
    row.imageSize = ColumnOptional<std::uint64_t>(s.handle, i++);
    row.imageSha256 = ColumnText(s.handle, i++);
    row.signatureState = ColumnText(s.handle, i++);
    row.ok = sqlite3_column_int(s.handle, i++) != 0;
    row.failureKind = ColumnText(s.handle, i++);
    row.message = ColumnText(s.handle, i++);
    row.durationMs = sqlite3_column_int64(s.handle, i++);
    rows.push_back(std::move(row));
  }
  // The loop also ends on an error; the rows read so far are then dropped, so that part of a
  // history is not taken for the whole.
  if (rc != SQLITE_DONE) {
    rows.clear();
    return Failed("cannot read it");
  }
  return reader_link::Outcome::Success({});
}

}  // namespace history
