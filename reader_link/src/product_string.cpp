#include "reader_link/product_string.h"

namespace reader_link {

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

}  // namespace reader_link
