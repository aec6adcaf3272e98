#pragma once

#include <filesystem>
#include <string>

#include "reader_link/outcome.h"

// What differs per platform: where a user's history is kept, what makes a file safe to open
// as one, and the system's log.
namespace history {

struct Row;

// The user's own history file; empty when the system names no place for it.
std::filesystem::path DefaultHistoryPath();

// Makes sure `path` is a regular file of this user's that is no link, creating it (owner only)
// and its folders when `create` allows and it is missing. `exists` tells whether it is there
// afterwards. Not ok, with the system's words, when the file must not be used.
reader_link::Outcome CheckHistoryFile(const std::filesystem::path& path, bool create, bool& exists);

// The SQLite file layer (VFS) the history is opened with; null for SQLite's default.
const char* DatabaseFileLayer();

// Hands the row to the system's log (the journal, the Event Log); where the system has none,
// nothing happens.
void SendToSystemLog(const Row& row);

}  // namespace history
