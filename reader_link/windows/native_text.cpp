/*
 * Converts between the program's UTF-8 text and the UTF-16 that Windows calls take. Paths go
 * through the same conversion and, when long, also get the long-path prefix before they are
 * opened. The console code page and the program's arguments are brought to UTF-8 as well.
 */
#include "reader_link/native_text.h"

#include <windows.h>

#include "reader_link/wide_text.h"
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

namespace reader_link {
namespace {

// The long-path prefix turns off the system's own clean-up of the path, so it goes on a
// path the system has made whole first.
std::wstring WithLongPrefix(const std::wstring& path) {
  // MAX_PATH is 260, so paths of 248 characters or more go on; 247 is returned as it came.
  if (path.size() < MAX_PATH - 12 || path.starts_with(L"\\\\?\\")) return path;
  // Without a buffer the call returns the size including the ending null; with one, the length
  // without it. A second result of `needed` or more therefore means the path did not fit.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (full.starts_with(L"\\\\.\\")) return full;  // a device, not a file
  // The device test must come first, since such paths also begin with two backslashes. A share
  // like \\server\data becomes \\?\UNC\server\data.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

std::wstring WideText(const std::string& utf8) {
  // The conversion call fails on a length of zero, so empty text is answered here.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8Text(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::filesystem::path NativePath(const std::string& utf8) {
  return WithLongPrefix(WideText(utf8));
}

std::string Utf8Path(const std::filesystem::path& path) {
  return Utf8Text(path.wstring());
}

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
  return _wfopen(NativePath(utf8).c_str(), WideText(mode).c_str());
}

void UseUtf8Console() {
  // Holds the code page to restore and also marks the work as done; the exit handler needs it to
  // outlive this call.
  static UINT before = 0;
  if (before != 0) return;
  before = GetConsoleOutputCP();  // 0 without a console
  if (before == 0 || before == CP_UTF8) return;
  if (!SetConsoleOutputCP(CP_UTF8)) return;
  std::atexit([] { SetConsoleOutputCP(before); });
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr && count == argc) {
    for (int i = 0; i < count; ++i) text_.push_back(Utf8Text(wide[i]));
  } else {
    text_.assign(argv, argv + argc);
  }
  // The argument list is one block, freed with this call, which accepts null.
  LocalFree(wide);
  // Pointers are taken only once `text_` is complete, because a growing vector moves its strings.
  // The closing null matches what argv ends with.
  for (std::string& arg : text_) pointers_.push_back(arg.data());
  pointers_.push_back(nullptr);
}

}  // namespace reader_link
