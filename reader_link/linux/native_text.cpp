#include "reader_link/native_text.h"

namespace reader_link {

std::filesystem::path NativePath(const std::string& utf8) {
  return utf8;
}

std::string Utf8Path(const std::filesystem::path& path) {
  return path.string();
}

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
  return std::fopen(utf8.c_str(), mode);
}

void UseUtf8Console() {}

Utf8Arguments::Utf8Arguments(int argc, char** argv) : text_(argv, argv + argc) {
  for (std::string& arg : text_) pointers_.push_back(arg.data());
  pointers_.push_back(nullptr);
}

}  // namespace reader_link
