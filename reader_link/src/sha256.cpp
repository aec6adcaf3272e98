/*
 * Writes a SHA-256 digest as lower-case hex.
 */
#include "reader_link/sha256.h"

#include <cstdio>

#include "platform/digest.h"

namespace reader_link {

std::string Sha256Hex(std::span<const std::uint8_t> data) {
  const auto digest = platform::Sha256(data);
  // One char extra for the NUL that snprintf puts after the last pair; pop_back removes it.
  std::string hex(2 * digest.size() + 1, '\0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    std::snprintf(&hex[2 * i], 3, "%02x", digest[i]);
  }
  hex.pop_back();
  return hex;
}

}  // namespace reader_link
