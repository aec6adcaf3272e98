// Where a user's history lives on Windows, the checks on its file, and the Event Log.
#include "history/platform.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "event_log.h"
#include "history_file.h"
#include "reader_link/system_error_text.h"

namespace history {

namespace {

reader_link::Outcome Refused(std::string words) {
  return reader_link::Outcome::Failure(reader_link::FailureKind::kFile, {}, std::move(words));
}

// Reads the calling thread's last error, which later system calls can overwrite, so it belongs
// directly after the call that failed.
reader_link::Outcome RefusedWithLastError() {
  return Refused(reader_link::SystemErrorText(GetLastError()));
}

// unique_ptr skips the deleter for null only, so INVALID_HANDLE_VALUE has to be turned into null
// before a Handle takes it.
struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A token's information of one class, in a buffer of the size it takes.
std::vector<BYTE> TokenInformation(TOKEN_INFORMATION_CLASS which) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  Handle owned(token);
  DWORD size = 0;
  // Called without a buffer, this fails by design and only reports the size needed. The
  // information holds a pointer to a SID stored further on in the same buffer, so the vector must
  // outlive any use of that SID. Moving the vector keeps the pointer good; a copy would still
  // point into the first buffer.
  GetTokenInformation(token, which, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, which, buffer.data(), size, &size)) return {};
  return buffer;
}

// The user this program runs as, and the owner Windows gives the files it creates (for an
// elevated administrator that can be the Administrators group instead of the user).
struct ThisUser {
  std::vector<BYTE> user = TokenInformation(TokenUser);
  std::vector<BYTE> owner = TokenInformation(TokenOwner);
  PSID Sid() const {
    return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  }
  PSID OwnerSid() const {
    return owner.empty() ? nullptr : reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner;
  }
  // A SID that could not be read is null and matches nothing, so a failed token query leads to a
  // refusal, not to an accepted file.
  bool Owns(PSID sid) const {
    return sid != nullptr && ((Sid() != nullptr && EqualSid(sid, Sid())) ||
                              (OwnerSid() != nullptr && EqualSid(sid, OwnerSid())));
  }
};

// The second code means that a folder on the way to the file is missing, which MakeFolders can
// mend.
bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Makes the missing folders of `folder`, each for this user alone.
bool MakeFolders(const std::filesystem::path& folder) {
  // Ends the recursion: a drive's root or an empty parent is taken as present.
  if (folder.empty() || folder == folder.root_path()) return true;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    // The attribute query succeeded, so no error is set yet; the caller reports the last error and
    // needs one that says a non-folder is in the way.
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  // Parents come first: for a\b\c with only a present, the calls go down to a, then b is made,
  // then c. The error is tested before the recursion, whose own calls would replace it.
  if (!IsMissing(GetLastError()) || !MakeFolders(folder.parent_path())) return false;
  OwnerOnly security(true);
  if (security.Attributes() == nullptr) return false;
  // Another program may make the folder between the query and this call, so an existing name
  // counts as success.
  return CreateDirectoryW(folder.c_str(), security.Attributes()) ||
         GetLastError() == ERROR_ALREADY_EXISTS;
}

// The file itself, never what a link or junction points to.
Handle OpenForCheck(const std::filesystem::path& path) {
  // Asks only for the attributes and the owner, not the contents, and shares everything so that a
  // program using the history is not disturbed. BACKUP_SEMANTICS is what lets a folder be opened
  // at all, so that it can be refused by kind.
  const HANDLE h =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

}  // namespace

OwnerOnly::OwnerOnly(bool folder) : user_(TokenInformation(TokenUser)) {
  if (user_.empty()) return;
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid;
  // ACCESS_ALLOWED_ACE already counts the SID's first four bytes, so this is four more than
  // needed: for a 28-byte SID, 8 + 12 + 28 = 48, of which 44 are used.
  acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
  auto* acl = reinterpret_cast<ACL*>(acl_.data());
  const DWORD inherit = folder ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
  if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, sid) ||
      !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return;
  }
  // attributes_ points to descriptor_, which points into acl_, so the object must stay alive and
  // in place until the create call returns. ready_ is set last, so a failure at any step above
  // leaves Attributes() null.
  attributes_ = {sizeof(attributes_), &descriptor_, FALSE};
  ready_ = true;
}

// The order decides the words: a link to a folder carries both attributes and is reported as a
// link. A folder has the disk file type too, so its attribute needs a test of its own.
reader_link::Outcome JudgeHistoryFile(const HistoryFileFacts& facts) {
  // Symbolic links and junctions are both reparse points.
  if ((facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Refused("a link (a reparse point); it is left as it is");
  }
  if ((facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || facts.fileType != FILE_TYPE_DISK) {
    return Refused("not a regular file");
  }
  if (!facts.ownedByThisUser) return Refused("another user's file; it is left as it is");
  return reader_link::Outcome::Success({});
}

std::filesystem::path DefaultHistoryPath() {
  PWSTR folder = nullptr;
  std::filesystem::path path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) &&
      folder != nullptr && folder[0] != L'\0') {
    path = std::filesystem::path(folder) / L"Tavrix-Brennor" / L"history.sqlite3";
  }
  // Needed after a failed lookup as well, and harmless on null. The path holds its own copy of the
  // text by now and stays empty if the lookup failed.
  CoTaskMemFree(folder);
  return path;
}

// A missing file is no failure when create is false: the outcome is ok and exists stays false.
// With create, an empty file is made and then goes through the same judgement as one found there.
reader_link::Outcome CheckHistoryFile(const std::filesystem::path& path, bool create,
                                      bool& exists) {
  exists = false;
  const ThisUser user;
  Handle file = OpenForCheck(path);
  if (file == nullptr) {
    if (!IsMissing(GetLastError())) return RefusedWithLastError();
    if (!create) return reader_link::Outcome::Success({});
    if (!MakeFolders(path.parent_path())) return RefusedWithLastError();
    // This user's alone from its first moment; a name taken meanwhile is checked as it is.
    OwnerOnly security(false);
    if (security.Attributes() == nullptr) return RefusedWithLastError();
    // CREATE_NEW never opens or truncates what is already there. If the name was taken since the
    // first look, that file is left alone and judged below.
    const HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, 0, security.Attributes(),
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      return RefusedWithLastError();
    }
    if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
    file = OpenForCheck(path);
    if (file == nullptr) return RefusedWithLastError();
  }
  // The attributes, type and owner all come from one open handle, so they describe the same file
  // even if the name is given to another meanwhile.
  HistoryFileFacts facts;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return RefusedWithLastError();
  facts.attributes = info.dwFileAttributes;
  facts.fileType = GetFileType(file.get());
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetSecurityInfo(file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                    nullptr, nullptr, nullptr, &descriptor);
  // `owner` points into `descriptor`, so the comparison has to come before LocalFree.
  // GetSecurityInfo returns its error code directly, which is why `got` is used below and not the
  // last error.
  facts.ownedByThisUser = got == ERROR_SUCCESS && user.Owns(owner);
  LocalFree(descriptor);
  if (got != ERROR_SUCCESS) return Refused(reader_link::SystemErrorText(got));
  reader_link::Outcome judged = JudgeHistoryFile(facts);
  exists = judged.ok;
  return judged;
}

const char* DatabaseFileLayer() {
  // SQLite's Windows layer for paths of any length (the long-path prefix).
  return "win32-longpath";
}

void SendToSystemLog(const Row& row) {
  // One log for the whole run, made at the first row. The source is looked up once, so a
  // registration made later is not seen until the program starts again. Report takes a lock, so
  // threads may call this together.
  static WindowsEventLog log;
  ReportToEventLog(row, log);
}

}  // namespace history
