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

// UTF-16 units as UTF-8; a lone surrogate becomes the replacement character U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

inline std::string NarrowProductString(const std::u16string& s) {
  return NarrowProductBuffer(LayOutProductString(s));
}

// A listed name as text to show, in UTF-8. A HID reader's narrowed name shows each byte as the
// character of that code (an E9 byte, the low byte of "é", shows as "é"); any other kind of
// row (a PC/SC reader's name, as the service gave it) is shown as it is.
std::string ShownReaderName(std::uint8_t kind, std::string_view name);

// A reader name typed by the user (in the character set of the C library's current locale),
// narrowed by the rule that narrows product strings, so that it compares with the names of
// HID rows: a name that can be listed can be typed. Text the locale cannot decode is taken
// byte for byte.
std::string NarrowTypedName(std::string_view typed);

}  // namespace reader_link
