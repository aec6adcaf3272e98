/*
 * Carries reader names between the encodings they pass through: wide text, UTF-16, the fixed byte
 * buffer of a product string, narrow bytes and UTF-8. A typed name is decoded and sent through the
 * same narrowing as a device's product string, so that both come out in the same form. The
 * functions keep no state.
 */
#include "reader_link/product_string.h"

#include <algorithm>
#include <cwchar>

#include "reader_link/device_table.h"

namespace reader_link {

std::u16string WideToUtf16(std::wstring_view text) {
  std::u16string out;
  for (const wchar_t unit : text) {
    if (unit == L'\0') break;
    // A 16-bit wchar_t is UTF-16 already: surrogates pass through as they are.
    auto c = static_cast<std::uint32_t>(unit);
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else if (c <= 0x10FFFF) {
      // Splits the value into a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D and
      // 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      // Not a character: cutting it to 16 bits could make a zero that ends the name early.
      out.push_back(u'\uFFFD');
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  const auto put = [&out](std::uint32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t unit = text[i];
    // Only a high surrogate followed by a low one is joined; a surrogate on its own becomes
    // U+FFFD, since UTF-8 cannot hold it.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      put(0x10000 + ((unit - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      put(0xFFFD);
    } else {
      put(unit);
    }
  }
  return out;
}

// Writes the units low byte first and ends them with two zero bytes. A longer string is cut so
// that those two bytes still fit.
ProductBuffer LayOutProductString(const std::u16string& productString) {
  ProductBuffer buffer;
  buffer.fill(0xCC);
  constexpr std::size_t kMaxChars = kProductBufferSize / 2 - 1;
  const std::size_t n = std::min(productString.size(), kMaxChars);
  for (std::size_t i = 0; i < n; ++i) {
    buffer[2 * i] = static_cast<std::uint8_t>(productString[i] & 0xFF);
    buffer[2 * i + 1] = static_cast<std::uint8_t>(productString[i] >> 8);
  }
  buffer[2 * n] = 0;
  buffer[2 * n + 1] = 0;
  return buffer;
}

// Turns zero bytes into 0x0A up to the first pair of zeros, then collects bytes up to the next
// zero, leaving out each 0x0A. The bytes 41 00 42 00 00 00 become 41 0A 42 0A 00 00 and give "AB".
std::string NarrowProductBuffer(const ProductBuffer& source) {
  ProductBuffer buffer = source;
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    if (buffer[i] != 0x00) continue;
    buffer[i] = 0x0A;
    if (i + 1 < buffer.size() && buffer[i + 1] == 0x00) break;
  }
  std::string name;
  for (std::uint8_t b : buffer) {
    if (b == 0x00) break;
    if (b != 0x0A) name.push_back(static_cast<char>(b));
  }
  return name;
}

std::string ShownReaderName(std::uint8_t kind, std::string_view name) {
  if (kind != kKindHid) return std::string(name);
  std::string shown;
  for (const char c : name) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      shown.push_back(c);
    } else {
      // Takes the byte as a code point below 0x100 and writes it as two bytes: 0xE9 becomes C3 A9.
      shown.push_back(static_cast<char>(0xC0 | (code >> 6)));
      shown.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return shown;
}

std::string NarrowTypedName(std::string_view typed) {
  std::wstring wide;
  std::mbstate_t state{};
  const char* next = typed.data();
  std::size_t left = typed.size();
  while (left > 0) {
    wchar_t unit = 0;
    const std::size_t used = std::mbrtowc(&unit, next, left, &state);
    // Bytes that the current C locale cannot decode, or that end inside a character, leave the
    // whole name as typed.
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      return std::string(typed);
    }
    if (used == 0) break;  // a zero ends the name, as it ends a product string
    wide.push_back(unit);
    next += used;
    left -= used;
  }
  return NarrowProductString(WideToUtf16(wide));
}

}  // namespace reader_link
