#pragma once

#include <cstdint>

namespace reader_link {

// The HID devices each program lists as its readers, by vendor and product id. The updater
// also lists readers the configuration program leaves alone.

// Tavrix: vendor 0x10C4 with product 0x1009; vendor 0x19F5 with 0x1009 or any product whose
// low byte is 0x03.
bool TavrixAcceptsIds(std::uint16_t vendorId, std::uint16_t productId);

// Brennor: vendor 0x19F5 with any product; vendor 0x10C4 with 0x0007 or 0x1009.
bool BrennorAcceptsIds(std::uint16_t vendorId, std::uint16_t productId);

}  // namespace reader_link
