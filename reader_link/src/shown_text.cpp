#include "reader_link/shown_text.h"

#include <cstdint>

namespace reader_link {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

// The code point of a well-formed UTF-8 sequence at `text[at]` and its length; length 0 when
// the bytes there are no such sequence (overlong forms and surrogates included).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Characters a terminal acts on or that change how the rest of a line reads.
bool ShownEscaped(std::uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
         code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// Escapes `text` into `out`: a byte that is not UTF-8 as `invalidPrefix` and its two hex
// digits; the characters ShownEscaped names (and `extra`, a character escaped by a backslash)
// as `\t`, `\n`, `\r`, or `bytePrefix` with two hex digits up to 0xFF and `\uXXXX` above;
// the rest as it is.
void AppendEscaped(std::string& out, std::string_view text, const char* invalidPrefix,
                   const char* bytePrefix, std::string_view extra) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::uint32_t code = 0;
    const std::size_t length = DecodeUtf8(text, at, code);
    if (length == 0) {
      out += invalidPrefix;
      AppendHex(out, static_cast<unsigned char>(text[at]), 2);
      ++at;
      continue;
    }
    if (code < 0x80 && extra.find(static_cast<char>(code)) != std::string_view::npos) {
      out += '\\';
      out += static_cast<char>(code);
    } else if (!ShownEscaped(code)) {
      out.append(text.substr(at, length));
    } else if (code == '\t') {
      out += "\\t";
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code <= 0xFF) {
      out += bytePrefix;
      AppendHex(out, code, 2);
    } else {
      out += "\\u";
      AppendHex(out, code, 4);
    }
    at += length;
  }
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  AppendEscaped(out, text, "\\udc", "\\u00", "\"\\");
  out += '"';
  return out;
}

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text, "\\x", "\\x", {});
  return out;
}

std::string CutForLine(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t cut = limit;
  // Back to the start of a UTF-8 character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size() - cut) +
         " more bytes)";
}

}  // namespace reader_link
