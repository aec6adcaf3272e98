#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reader_link {

// Bytes as hexadecimal text. Conversion from text rejects no character: anything that is
// not a hex digit still maps to a nibble by the same arithmetic, which files rely on.
class HexCodec {
 public:
  static std::uint8_t HexPairToByte(char hi, char lo);
  static std::array<char, 2> ByteToHexPair(std::uint8_t b);

  // False (and `out` untouched) for empty text; otherwise `out` holds (len + 1) / 2 bytes.
  bool HexTextToBytes(std::string text, std::vector<std::uint8_t>& out) const;
  // Empty text for a null pointer, whatever the count.
  std::string BytesToHexText(const std::uint8_t* data, std::size_t count) const;
};

// The one program-wide codec instance.
const HexCodec& SharedHexCodec();

// A copy of `text` without blanks and tabs, the way typed hex text is cleaned.
std::string RemoveBlanksAndTabs(std::string_view text);

}  // namespace reader_link
