#pragma once
// Firmware images for the tests: bytes in which a shifted, dropped or doubled block shows, and
// the file that holds them.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace brennor::testing {

// Byte i is (first + i * step) mod 256; the chip tag then takes the last four bytes (as many
// of its bytes as fit in a shorter image).
inline std::vector<std::uint8_t> PatternImage(std::size_t size, std::string_view tag = "N32 ",
                                              std::uint8_t first = 3, std::uint8_t step = 7) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * step);
  const std::size_t tagged = std::min({size, tag.size(), std::size_t{4}});
  for (std::size_t i = 0; i < tagged; ++i) {
    bytes[size - tagged + i] = static_cast<std::uint8_t>(tag[i]);
  }
  return bytes;
}

// Writes `bytes` to `path`, replacing what was there; returns the path.
inline std::string WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace brennor::testing
