#pragma once

#include <string>

// Windows only: UTF-8 text as the wide text the system's calls take, and back.
namespace reader_link {

std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);

}  // namespace reader_link
