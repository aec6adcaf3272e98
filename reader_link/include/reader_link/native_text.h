#pragma once

// Paths and arguments travel as UTF-8 text through every layer. These are the places where
// they meet the system: on Windows the wide calls, so any user's name in a path works (the
// ANSI code page cannot hold most of them).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace reader_link {

// The system's own path for UTF-8 text. On Windows a path past MAX_PATH is made absolute and
// given the long-path prefix, which the wide calls accept at any length.
std::filesystem::path NativePath(const std::string& utf8);

// A system path as UTF-8 text (never through path::string(), the ANSI code page on Windows).
std::string Utf8Path(const std::filesystem::path& path);

// fopen of a UTF-8 path (_wfopen on Windows).
std::FILE* OpenFile(const std::string& utf8, const char* mode);

// Standard output and error carry UTF-8 wherever they go (a pipe or file receives the bytes
// as they are). On a Windows console the console's output code page is UTF-8 for the run
// and set back to what it was when the program ends; elsewhere nothing needs doing.
void UseUtf8Console();

// The program's arguments as UTF-8: on Windows read again from the wide command line, since
// main's argv holds them in the ANSI code page; elsewhere argv as it is.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, char** argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;
  int argc() const { return static_cast<int>(text_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

}  // namespace reader_link
