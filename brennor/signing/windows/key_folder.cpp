// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>
// clang-format on

#include <filesystem>
#include <string>

#include "../src/platform.h"
#include "reader_link/native_text.h"

namespace brennor_signing::platform {

namespace {

// UTF-8 text from the system's wide text.
std::string Narrow(const std::wstring& wide) {
  return reader_link::Utf8Path(std::filesystem::path(wide));
}

// Gives the SID in its "S-1-..." form, which needs no account lookup. The system allocates the
// text, so it is copied before LocalFree.
std::string SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "an unknown account";
  std::string result = Narrow(text);
  LocalFree(text);
  return result;
}

// The administrators whom a key file may trust: Administrators and SYSTEM.
bool IsAdministrator(PSID sid) {
  return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid);
}

// Closes the handle on each way out of a function. The empty value is INVALID_HANDLE_VALUE and not
// null, because that is what CreateFileW returns on failure.
struct Handle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// Why the administrators alone cannot be sure of the open file or folder; empty when they can.
std::string WhyNotTrusted(HANDLE handle) {
  // Owner and access list point into the descriptor, so it is freed only after the last use of
  // either.
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Asks through the open handle and not by path, so the answer concerns the very object that is
  // read afterwards.
  if (GetSecurityInfo(handle, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "its permissions cannot be read";
  }
  std::string why;
  // An owner may always change the permissions.
  if (owner == nullptr || !IsAdministrator(owner)) {
    why = "owned by " + (owner ? SidText(owner) : std::string("nobody")) +
          ", not by Administrators or SYSTEM";
  } else if (dacl == nullptr) {
    // A null access list grants everyone full access. An empty list grants nobody any, and passes
    // through the loop below without a reason.
    why = "anyone may write it (no access list)";
  } else {
    // Besides writing, this covers rights that lead to it: changing the access list or the owner,
    // and deleting an entry so that another can take its place.
    constexpr ACCESS_MASK kWrites = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                    WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount && why.empty(); ++i) {
      ACE_HEADER* header = nullptr;
      if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
      // A deny entry only narrows access, so it gives no reason for distrust. An inherit-only
      // entry does not apply to this object, but only to those created inside it.
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
        continue;
      }
      auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
      // The SID is stored inside the entry itself, and SidStart is merely its first part, so its
      // address serves as the SID.
      const PSID sid = &ace->SidStart;
      if ((ace->Mask & kWrites) != 0 && !IsAdministrator(sid)) {
        why = "others may write it (" + SidText(sid) + ")";
      }
    }
  }
  LocalFree(descriptor);
  return why;
}

// Opens a file or folder itself, never what a link leads to.
HANDLE OpenEntry(const std::wstring& path) {
  // Sharing only reads keeps others from opening the entry for writing or deletion while the
  // handle is open, so what was checked is what gets read. Backup semantics are needed to open a
  // folder at all.
  return CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Returns nothing when the value is absent, so the caller keeps its default. `strict` is the
// answer for a value that exists but cannot be used, and a note records that.
std::optional<bool> ReadPolicyValue(HKEY key, const wchar_t* name, bool strict, Policy& policy) {
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  const LSTATUS status =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  // The type must be checked as well as the size: the string "1" with its terminator also takes
  // four bytes and would otherwise pass as a number.
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) {
    // A value nobody can read must not weaken the policy: take the strict side.
    policy.notes.push_back(Narrow(name) + " is not a DWORD; taken as " +
                           (strict ? "true" : "false"));
    return strict;
  }
  return value != 0;
}

}  // namespace

// The list of owner ids is ignored here, since ownership is judged by well-known SIDs. A missing
// folder leaves `present` false and no reason; a refused one sets `present`, gives a reason and
// returns no files.
std::vector<FolderFile> ReadKeyFolder(const std::string& folder, const std::vector<std::uint32_t>&,
                                      bool* present, std::string* folderWhy) {
  std::vector<FolderFile> files;
  *present = false;
  const std::wstring wideFolder = reader_link::NativePath(folder).wstring();
  // Held open until the function returns, so the folder cannot be renamed or deleted while its
  // entries are read.
  Handle dir{OpenEntry(wideFolder)};
  if (dir.handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Errors other than "not found" mean that something is there, so the folder is reported as
    // present but unusable.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      *present = true;
      *folderWhy = "cannot be opened as a folder (error " + std::to_string(error) + ")";
    }
    return files;
  }
  *present = true;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(dir.handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    *folderWhy = "not a folder of its own (a link, or a file)";
    return files;
  }
  if (auto why = WhyNotTrusted(dir.handle); !why.empty()) {
    *folderWhy = "the folder is " + why;
    return files;
  }
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((wideFolder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring wide = wideFolder + L"\\" + name;
    FolderFile file{Narrow(name), folder + "\\" + Narrow(name), {}, {}};
    Handle entry{OpenEntry(wide)};
    BY_HANDLE_FILE_INFORMATION entryInfo{};
    // The first reason found is the one kept. Links are tested before folders because a junction
    // has both attributes and should be reported as a link.
    if (entry.handle == INVALID_HANDLE_VALUE) {
      file.why = "cannot be opened (error " + std::to_string(GetLastError()) + ")";
    } else if (!GetFileInformationByHandle(entry.handle, &entryInfo)) {
      file.why = "cannot be examined";
    } else if ((entryInfo.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      file.why = "a symbolic link";
    } else if ((entryInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      file.why = "not a regular file";
    } else if (auto why = WhyNotTrusted(entry.handle); !why.empty()) {
      file.why = why;
    } else if (entryInfo.nFileSizeHigh != 0 || entryInfo.nFileSizeLow > kMaxKeyFileBytes) {
      file.why = "longer than any key file";
    } else {
      // The size was limited just above, so neither this allocation nor the cast below can grow
      // out of hand.
      file.bytes.resize(entryInfo.nFileSizeLow);
      DWORD read = 0;
      if (!ReadFile(entry.handle, file.bytes.data(), static_cast<DWORD>(file.bytes.size()), &read,
                    nullptr)) {
        file.why = "cannot be read";
      }
      // Keeps only the bytes that arrived; after a failed read the count is zero and nothing
      // remains.
      file.bytes.resize(read);
    }
    // Refused entries are returned too, with their reason and no content.
    files.push_back(std::move(file));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

std::string SystemKeyFolder() {
  // The known folder, never the environment's %ProgramData%, which a user may set.
  PWSTR programData = nullptr;
  std::string folder;
  // When the lookup fails, the folder name stays empty.
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &programData))) {
    folder = Narrow(programData) + "\\Tavrix-Brennor\\trusted-keys";
  }
  CoTaskMemFree(programData);
  return folder;
}

Policy SystemPolicy() {
  Policy policy;
  HKEY key = nullptr;
  // The 64-bit view is named explicitly, so a 32-bit build reads the same key instead of its
  // redirected copy.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\Tavrix-Brennor", 0,
                    KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return policy;
  }
  policy.source = "HKLM\\SOFTWARE\\Policies\\Tavrix-Brennor";
  // The condition tests whether a value exists, not whether it is true, so a stored 0 still enters
  // and sets false. Here the strict side is true; for users' keys below it is false.
  if (auto value = ReadPolicyValue(key, L"RequireSignedImages", true, policy)) {
    policy.requireSignedImages = *value;
  }
  if (auto value = ReadPolicyValue(key, L"AllowUserKeys", false, policy)) {
    policy.allowUserKeys = *value;
  }
  RegCloseKey(key);
  return policy;
}

}  // namespace brennor_signing::platform
