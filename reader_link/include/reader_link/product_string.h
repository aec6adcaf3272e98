#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace reader_link {

inline constexpr std::size_t kProductBufferSize = 64;
using ProductBuffer = std::array<std::uint8_t, kProductBufferSize>;

// Lays a product string out as the 64-byte buffer a HID driver fills: 0xCC everywhere,
// UTF-16LE, at most 31 characters and a terminator (a longer string keeps the part that fits).
ProductBuffer LayOutProductString(const std::u16string& productString);

// Narrows the buffer to 8-bit text: zero bytes and line feeds dropped, stopping at the first
// two consecutive zero bytes.
std::string NarrowProductBuffer(const ProductBuffer& buffer);

// A product string as the HID library hands it (wide characters, whatever their width on the
// platform) as UTF-16 units, up to the first zero: characters beyond the 16-bit range become
// surrogate pairs, values above U+10FFFF the replacement character U+FFFD.
std::u16string WideToUtf16(std::wstring_view text);
inline std::u16string WideToUtf16(const wchar_t* text) {
  return text == nullptr ? std::u16string() : WideToUtf16(std::wstring_view(text));
}

inline std::string NarrowProductString(const std::u16string& s) {
  return NarrowProductBuffer(LayOutProductString(s));
}

}  // namespace reader_link
