// Where a user's history lives on Linux, the checks on its file, and the system journal.
#include "history/platform.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "history/system_log.h"
#include "reader_link/errno_text.h"

namespace history {

namespace {

reader_link::Outcome Refused(std::string words) {
  return reader_link::Outcome::Failure(reader_link::FailureKind::kFile, {}, std::move(words));
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// Makes the missing folders of `folder`, each for its owner only.
bool MakeFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return true;
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeFolders(folder.parent_path())) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::filesystem::path DefaultHistoryPath() {
  std::filesystem::path state;
  // The base directory rules: a relative XDG_STATE_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    state = xdg;
  } else if (const std::string home = HomeFolder(); !home.empty()) {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    return {};
  }
  return state / "tavrix-brennor" / "history.sqlite3";
}

reader_link::Outcome CheckHistoryFile(const std::filesystem::path& path, bool create,
                                      bool& exists) {
  exists = false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return Refused(reader_link::ErrnoText(errno));
    if (!create) return reader_link::Outcome::Success({});
    if (!MakeFolders(path.parent_path())) return Refused(reader_link::ErrnoText(errno));
    // Owner only from its first moment; a name taken meanwhile is checked as it is.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return Refused(reader_link::ErrnoText(errno));
    if (fd >= 0) close(fd);
    if (lstat(path.c_str(), &st) != 0) return Refused(reader_link::ErrnoText(errno));
  }
  if (S_ISLNK(st.st_mode)) return Refused("a symbolic link; it is left as it is");
  if (!S_ISREG(st.st_mode)) return Refused("not a regular file");
  if (st.st_uid != geteuid()) return Refused("another user's file; it is left as it is");
  exists = true;
  return reader_link::Outcome::Success({});
}

const char* DatabaseFileLayer() {
  return nullptr;
}

void SendToSystemLog(const Row& row) {
  const std::vector<std::string> fields = LogFields(row);
  std::vector<iovec> parts;
  parts.reserve(fields.size());
  for (const std::string& field : fields) {
    parts.push_back({const_cast<char*>(field.data()), field.size()});
  }
  // No journal (a container, a machine without it): the entry is dropped without a word.
  (void)sd_journal_sendv(parts.data(), static_cast<int>(parts.size()));
}

}  // namespace history
