#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "history/database.h"
#include "history/row.h"

namespace history {

// Where a program's actions are recorded: the database and the system's log. A failed write is
// named once through `warn` and changes nothing else: the action's outcome stays as it was.
// Safe to use from several threads at once.
class Writer {
 public:
  // `path` empty: nothing is recorded, not even in the system's log.
  Writer(std::filesystem::path path, std::function<void(const std::string&)> warn,
         OpenOptions options = {});
  ~Writer();

  bool enabled() const { return !path_.empty(); }
  void Write(const Row& row);

 private:
  std::filesystem::path path_;
  std::function<void(const std::string&)> warn_;
  OpenOptions options_;
  std::mutex mutex_;
  std::unique_ptr<Database> db_;
  bool warned_ = false;
};

}  // namespace history
