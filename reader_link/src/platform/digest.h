#pragma once

// Digests from the system's own cryptography library. Each platform folder (linux/, windows/)
// defines this.

#include <array>
#include <cstdint>
#include <span>

namespace reader_link::platform {

// SHA-256 from the system's own cryptography library (libcrypto, CNG). Throws when the system
// offers none: a wrong digest must never be shown as an image's.
std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data);

}  // namespace reader_link::platform
