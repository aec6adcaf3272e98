#include "history/writer.h"

#include "history/platform.h"

namespace history {

Writer::Writer(std::filesystem::path path, std::function<void(const std::string&)> warn,
               OpenOptions options)
    : path_(std::move(path)), warn_(std::move(warn)), options_(options) {}

Writer::~Writer() = default;

void Writer::Write(const Row& row) {
  if (path_.empty()) return;
  // One row at a time, the log entry too: the journal's client opens its socket on first use,
  // and the entries leave in the order the rows are written.
  std::lock_guard lock(mutex_);
  // The system's log gets the fact even when the file cannot take it.
  SendToSystemLog(row);
  reader_link::Outcome written = reader_link::Outcome::Success({});
  if (db_ == nullptr) written = Database::Open(path_, options_, db_);
  if (written.ok) written = db_->Append(row);
  if (written.ok || warned_) return;
  // Named once a run: a run over many readers would otherwise repeat it for each.
  warned_ = true;
  if (warn_) warn_(written.message + ": " + written.reason);
}

reader_link::Outcome ReadRows(const std::filesystem::path& path, const Query& query,
                              std::vector<Row>& rows) {
  rows.clear();
  OpenOptions reading;
  reading.create = false;
  std::unique_ptr<Database> db;
  reader_link::Outcome read = Database::Open(path, reading, db);
  if (read.ok) read = db->Read(query, rows);
  return read;
}

}  // namespace history
