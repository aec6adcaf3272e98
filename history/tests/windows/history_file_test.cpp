// The history file on Windows: where it is, who may open it, names in any language and of any
// length, and the files it refuses and leaves as they are.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "history/database.h"
#include "history/platform.h"
#include "history_file.h"
#include "reader_link/native_text.h"

namespace history {
namespace {

namespace fs = std::filesystem;

// Removes a folder and all in it, at any depth (the library's own removal stops at the
// length limit). `folder` carries the long-path prefix.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring inside = folder + L"\\" + name;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(inside);
      } else {
        DeleteFileW(inside.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

// A fresh folder of this case's own.
fs::path Temp() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder = fs::path(::testing::TempDir()) / (std::string("history_") + test->name());
  // A case's long paths are removed through the long-path prefix.
  RemoveTree(L"\\\\?\\" + folder.native());
  fs::create_directories(folder);
  return folder;
}

std::string Utf8(const fs::path& path) {
  return reader_link::Utf8Path(path);
}

Row SampleRow() {
  Row row;
  row.time = "2026-12-18T09:00:00.000Z";
  row.program = "brennor-cli";
  row.version = "1.8.0";
  row.action = Action::kFlash;
  row.readerName = "Lés\xe8\xaf\xbb\xe5\x8d\xa1\xe5\x99\xa8";  // "Lés读卡器"
  row.readerLocation = "1-2";
  row.imageSize = 4096;
  row.imageSha256 = std::string(64, 'b');
  row.signatureState = "none";
  row.ok = true;
  return row;
}

reader_link::Outcome AppendOne(const fs::path& path, OpenOptions options = {}) {
  std::unique_ptr<Database> db;
  if (auto opened = Database::Open(path, options, db); !opened.ok) return opened;
  return db->Append(SampleRow());
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PSID ThisUsersSid(std::vector<BYTE>& buffer) {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  buffer.resize(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  CloseHandle(token);
  return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

// What the history creates is made with an access list that is protected (nothing inherited
// from above) and has one entry, giving this user everything, inherited by what is made inside
// a folder. Wine keeps no access list on its files, so the one handed to it is checked.
TEST(HistoryWindows, WhatTheHistoryCreatesIsTheUsersAlone) {
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder" : "file");
    OwnerOnly security(folder);
    ASSERT_NE(security.Attributes(), nullptr);
    EXPECT_FALSE(security.Attributes()->bInheritHandle);
    const PSECURITY_DESCRIPTOR descriptor = security.Attributes()->lpSecurityDescriptor;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0);
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    EXPECT_FALSE(defaulted);
    ASSERT_NE(dacl, nullptr);  // a null list would let everyone in
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
    EXPECT_EQ(allowed->Header.AceFlags, folder ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0);
    std::vector<BYTE> user;
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), ThisUsersSid(user)));
  }
}

TEST(HistoryWindows, TheDefaultHistoryIsInTheUsersLocalAppData) {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(DefaultHistoryPath(), fs::path(local) / L"Tavrix-Brennor" / L"history.sqlite3");
}

// A new history and its new folders are made under any name the system allows; SQLite gets
// the name as it is, its write-ahead log lands beside it.
TEST(HistoryWindows, ANewHistoryInAnyFolderKeepsItsRows) {
  std::wstring longFolder = L"long";
  for (int i = 0; i < 6; ++i) longFolder += L"\\segment of a folder path that keeps going on";
  const fs::path base = Temp();
  for (const std::wstring& folder :
       {std::wstring(L"J\u00fcrgen \u7528\u6237 \u30c7\u30fc\u30bf"), longFolder}) {
    const fs::path wanted = base / folder / L"Tavrix-Brennor" / L"h\u00efstory.sqlite3";
    SCOPED_TRACE(Utf8(wanted));
    // As a program gets it from the command line: UTF-8 text made the system's own path.
    const fs::path path = reader_link::NativePath(Utf8(wanted));
    ASSERT_TRUE(AppendOne(path).ok);
    ASSERT_TRUE(AppendOne(path).ok);
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(path, {}, db).ok);
    std::vector<Row> rows;
    ASSERT_TRUE(db->Read({}, rows).ok);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].readerName, SampleRow().readerName);
    EXPECT_TRUE(fs::exists(fs::path(path.native() + L"-wal")));
    EXPECT_GT(wanted.native().size(), folder == longFolder ? MAX_PATH : 0u);
  }
}

// Runs SQL on the file directly, as another program would.
void Sql(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Utf8(path).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// What each fault leaves: the file (or link) exactly as it was, and its name in the reason.
TEST(HistoryWindows, FaultyFilesAreNamedAndLeftAsTheyAre) {
  const fs::path dir = Temp();
  // A link and another user's file are judged below: Wine can make neither.
  struct Case {
    const char* name;
    std::function<void(const fs::path& path)> make;
    const char* reasonHas;
  };
  const Case cases[] = {
      {"not a database",
       [](const fs::path& path) {
         std::ofstream(path, std::ios::binary) << std::string(5000, 'x') << "\nnot a database\n";
       },
       "not a history database"},
      {"a database from a newer version",
       [](const fs::path& path) { Sql(path, "PRAGMA user_version = 99"); }, "newer version"},
      {"a folder", [](const fs::path& path) { fs::create_directory(path); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / (L"case \u00e9 " + std::to_wstring(&c - cases));
    fs::create_directory(folder);
    const fs::path path = folder / "history.sqlite3";
    ASSERT_NO_FATAL_FAILURE(c.make(path));
    const bool link = fs::is_symlink(path);
    const std::string before = fs::is_regular_file(path) ? Bytes(path) : "";
    const reader_link::Outcome appended = AppendOne(path);
    EXPECT_FALSE(appended.ok);
    EXPECT_EQ(appended.kind, reader_link::FailureKind::kFile);
    EXPECT_NE(appended.reason.find(Utf8(path)), std::string::npos) << appended.reason;
    EXPECT_NE(appended.reason.find(c.reasonHas), std::string::npos) << appended.reason;
    EXPECT_EQ(fs::is_symlink(path), link);
    if (!link && fs::is_regular_file(path)) {
      EXPECT_TRUE(Bytes(path) == before) << "the file changed";
    }
  }
}

// The refusals Wine cannot make a file for (it makes no reparse points and keeps no other
// owner), judged from what the system would say.
TEST(HistoryWindows, LinksOtherFileKindsAndOtherUsersFilesAreRefused) {
  const struct {
    const char* name;
    HistoryFileFacts facts;
    const char* reasonHas;  // null: the file is taken
  } cases[] = {
      {"this user's file", {FILE_ATTRIBUTE_ARCHIVE, FILE_TYPE_DISK, true}, nullptr},
      {"a symbolic link or junction",
       {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, FILE_TYPE_DISK, true},
       "reparse point"},
      {"a link to a folder",
       {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, FILE_TYPE_DISK, true},
       "reparse point"},
      {"a folder", {FILE_ATTRIBUTE_DIRECTORY, FILE_TYPE_DISK, true}, "not a regular file"},
      {"a pipe or device", {FILE_ATTRIBUTE_NORMAL, FILE_TYPE_PIPE, true}, "not a regular file"},
      {"another user's file", {FILE_ATTRIBUTE_ARCHIVE, FILE_TYPE_DISK, false}, "another user's"},
  };
  for (const auto& c : cases) {
    const reader_link::Outcome judged = JudgeHistoryFile(c.facts);
    EXPECT_EQ(judged.ok, c.reasonHas == nullptr) << c.name;
    if (c.reasonHas != nullptr) {
      EXPECT_EQ(judged.kind, reader_link::FailureKind::kFile) << c.name;
      EXPECT_NE(judged.reason.find(c.reasonHas), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace history
