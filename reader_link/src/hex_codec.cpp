#include "reader_link/hex_codec.h"

namespace reader_link {
namespace {

std::uint8_t NibbleValue(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Wraps modulo 256 for characters below '0', as the stored files expect.
  return static_cast<std::uint8_t>(u < 58 ? u - 48 : u - 55);
}

char NibbleChar(unsigned d) {
  return static_cast<char>(d < 10 ? 48 + d : 55 + d);
}

}  // namespace

std::uint8_t HexCodec::HexPairToByte(char hi, char lo) {
  return static_cast<std::uint8_t>(16 * NibbleValue(hi) + NibbleValue(lo));
}

std::array<char, 2> HexCodec::ByteToHexPair(std::uint8_t b) {
  return {NibbleChar((b & 0xF0u) >> 4), NibbleChar(b & 0x0Fu)};
}

bool HexCodec::HexTextToBytes(std::string text, std::vector<std::uint8_t>& out) const {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (text.empty()) return false;
  if (text.size() % 2 != 0) text.insert(text.begin(), '0');
  out.resize(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = HexPairToByte(text[2 * i], text[2 * i + 1]);
  }
  return true;
}

std::string HexCodec::BytesToHexText(const std::uint8_t* data, std::size_t count) const {
  std::string text;
  if (data == nullptr) return text;
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto pair = ByteToHexPair(data[i]);
    text.push_back(pair[0]);
    text.push_back(pair[1]);
  }
  return text;
}

const HexCodec& SharedHexCodec() {
  static const HexCodec codec;
  return codec;
}

std::string RemoveBlanksAndTabs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t') out.push_back(c);
  }
  return out;
}

}  // namespace reader_link
