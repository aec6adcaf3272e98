// The Windows build keeps no history yet: it has no SQLite of its own. Nothing is recorded
// unless --history names a file, and then the run says once that it cannot be written.
#include "history/database.h"
#include "history/platform.h"

namespace history {

namespace {

reader_link::Outcome NotInThisBuild(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return reader_link::Outcome::Failure(
      reader_link::FailureKind::kFile, "Cannot use the history",
      std::string(reinterpret_cast<const char*>(text.data()), text.size()) +
          ": this build keeps no history");
}

}  // namespace

std::filesystem::path DefaultHistoryPath() {
  return {};
}

reader_link::Outcome CheckHistoryFile(const std::filesystem::path& path, bool, bool& exists) {
  exists = false;
  return NotInThisBuild(path);
}

void SendToSystemLog(const Row&) {}

reader_link::Outcome Database::Open(const std::filesystem::path& path, const OpenOptions&,
                                    std::unique_ptr<Database>& opened) {
  opened.reset();
  return NotInThisBuild(path);
}

Database::~Database() = default;

reader_link::Outcome Database::Append(const Row&) {
  return NotInThisBuild(path_);
}

reader_link::Outcome Database::Read(const Query&, std::vector<Row>& rows) {
  rows.clear();
  return NotInThisBuild(path_);
}

}  // namespace history
