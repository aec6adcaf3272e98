#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace reader_link {

// SHA-256 of `data` as lower-case hex: how an image is named in the state file, before a
// flash and in the updater's path box.
std::string Sha256Hex(std::span<const std::uint8_t> data);

}  // namespace reader_link
