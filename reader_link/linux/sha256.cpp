#include <openssl/evp.h>

#include <stdexcept>

#include "platform/digest.h"

namespace reader_link::platform {

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  // Fails only when libcrypto cannot allocate or offers no SHA-256.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-256 is not available from libcrypto");
  }
  return digest;
}

}  // namespace reader_link::platform
