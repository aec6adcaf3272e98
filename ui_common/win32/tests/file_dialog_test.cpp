// The system's file dialog as both windows use it, driven as a user does: the name typed into
// it comes back whole as UTF-8 (a folder name the ANSI code page cannot hold included), the
// default extension is added, the filter's names are offered, Cancel gives nothing.
#include "ui_common_win32/file_dialog.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <dlgs.h>

#include <string>
#include <vector>

#include "ui_common_win32/control_view.h"

namespace ui_common_win32 {
namespace {

// What the timer does to the dialog once it is up: type `name` and press OK, or Cancel.
struct Script {
  std::wstring name;
  bool cancel = false;
  std::vector<std::string> types;  // the file type box's items, as the dialog showed them
  bool done = false;
};
Script* script = nullptr;

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (IsWindowVisible(window) && std::wstring(name) == L"#32770") {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// Runs inside the dialog's own message loop.
void CALLBACK Drive(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&dialog));
  if (dialog == nullptr || script->done) return;
  script->done = true;
  KillTimer(nullptr, timer);
  if (HWND types = GetDlgItem(dialog, cmb1)) {
    const int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) script->types.push_back(ItemText(types, i));
  }
  if (script->cancel) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    return;
  }
  // The name box: a drop-down box in newer templates, an edit box in older ones.
  HWND box = GetDlgItem(dialog, cmb13);
  if (box == nullptr) box = GetDlgItem(dialog, edt1);
  SetWindowTextW(box, script->name.c_str());
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

std::optional<std::string> Choose(Script& s, const FileDialogRequest& request) {
  script = &s;
  SetTimer(nullptr, 0, 50, &Drive);
  auto chosen = ChooseWithFileDialog(nullptr, request);
  script = nullptr;
  return chosen;
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ =
        std::wstring(temp) + L"J\u00fcrgen \u7528\u6237 " + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
  }
  void TearDown() override {
    DeleteFileW((folder_ + L"\\\u00e4.cfg").c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  std::wstring folder_;
};

TEST_F(FileDialogTest, SaveGivesTheTypedPathAsUtf8WithTheDefaultExtension) {
  FileDialogRequest request;
  request.filter = "Config(*.cfg)|*.cfg|All files (*.*)|*.*|";
  request.defaultExtension = "cfg";
  request.save = true;
  Script s;
  s.name = folder_ + L"\\\u00e4";
  const auto chosen = Choose(s, request);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, Narrow(folder_ + L"\\\u00e4.cfg"));
  EXPECT_EQ(s.types, (std::vector<std::string>{"Config(*.cfg)", "All files (*.*)"}));
}

TEST_F(FileDialogTest, OpenGivesAnExistingFileAndCancelGivesNothing) {
  const std::wstring file = folder_ + L"\\\u00e4.cfg";
  HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  FileDialogRequest request;
  request.filter = "Config(*.cfg)|*.cfg|";
  request.readOnly = true;
  Script open;
  open.name = file;
  const auto chosen = Choose(open, request);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, Narrow(file));

  Script cancel;
  cancel.cancel = true;
  EXPECT_FALSE(Choose(cancel, request).has_value());
  EXPECT_TRUE(cancel.done);
}

}  // namespace
}  // namespace ui_common_win32
