#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrix {

// How many characters the Configure and Output fields hold.
inline constexpr std::size_t kKeyDataFieldLimit = 12;
inline constexpr std::size_t kNumberFieldLimit = 2;  // BlockNum, StartPosition, Length

// What a field keeps of longer text: its rightmost `limit` characters (UTF-8 text counted in
// characters, not bytes). Nothing else about the text changes.
inline std::string KeepRightmost(std::string_view text, std::size_t limit) {
  std::size_t characters = 0;
  std::size_t start = text.size();
  while (start > 0 && characters < limit) {
    --start;
    // Continuation bytes of a UTF-8 sequence belong to the character that starts before them.
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++characters;
  }
  return std::string(text.substr(start));
}

}  // namespace tavrix
