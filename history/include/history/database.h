#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "history/row.h"
#include "reader_link/outcome.h"

struct sqlite3;

namespace history {

// The schema this build writes; older files are brought up to it when opened.
inline constexpr int kSchemaVersion = 1;

struct OpenOptions {
  // How long a write waits for another program's write to end.
  int busyTimeoutMs = 10000;
  // Reading a history that is not there yet finds it empty instead of creating it.
  bool create = true;
};

// Which rows to read, newest first.
struct Query {
  std::string readerLocation;  // empty: every reader
  std::string since;           // IsSinceText; empty: from the first row
  int limit = 0;               // 0: every row
  bool failedOnly = false;
};

// One user's history file. A file that is a symbolic link, not a regular file, another user's,
// not a database, or from a newer schema is refused and left exactly as it is: it is never
// replaced, repaired or deleted.
class Database {
 public:
  // Not ok (kind kFile, the path in the message, the system's or the database's words in the
  // reason) when the file cannot be used. With `create`, a missing file and its folders are
  // made (the file 0600, the folders 0700).
  static reader_link::Outcome Open(const std::filesystem::path& path, const OpenOptions& options,
                                   std::unique_ptr<Database>& opened);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // One row, in a transaction of its own.
  reader_link::Outcome Append(const Row& row);
  reader_link::Outcome Read(const Query& query, std::vector<Row>& rows);

 private:
  Database(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}
  reader_link::Outcome Failed(const std::string& what) const;
  sqlite3* db_;  // null: a history read that found no file
  std::filesystem::path path_;
};

// The rows of the history at `path` that `query` selects, newest first, without making the
// file: a history not there yet is empty. Not ok (kind kFile) when the file cannot be used.
reader_link::Outcome ReadRows(const std::filesystem::path& path, const Query& query,
                              std::vector<Row>& rows);

}  // namespace history
