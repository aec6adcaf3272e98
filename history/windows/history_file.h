#pragma once

// The history file's security and what decides whether a file may be used as the history on
// Windows, apart from the system calls, so each can be checked where the system cannot show
// them (Wine keeps no access lists, makes no reparse points and keeps no other owner).

#include <windows.h>

#include <vector>

#include "reader_link/outcome.h"

namespace history {

// Security for what the history creates: full access for this user alone, nothing inherited
// from the folder above (the counterpart of mode 0600, and 0700 for folders, whose entry the
// files made inside them, such as the database's write-ahead log, inherit).
class OwnerOnly {
 public:
  explicit OwnerOnly(bool folder);
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;
  // Null when it could not be made: nothing is created then.
  SECURITY_ATTRIBUTES* Attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<BYTE> user_;
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

// What the system says about the file itself (a link not followed).
struct HistoryFileFacts {
  DWORD attributes = 0;                // FILE_ATTRIBUTE_*
  DWORD fileType = FILE_TYPE_UNKNOWN;  // GetFileType
  bool ownedByThisUser = false;        // the owner is this user, or the owner it gives new files
};

// Not ok, with the words the history's message gives, when the file must not be used.
reader_link::Outcome JudgeHistoryFile(const HistoryFileFacts& facts);

}  // namespace history
