#pragma once

#include <cstdint>
#include <string_view>

namespace reader_link {

// A number typed into a field: leading white space and a sign allowed, digits up to the
// first other character, no digits read as 0; out-of-range values saturate at the 32-bit
// limits (never undefined behaviour).
std::int32_t ReadNumber(std::string_view text);

// Fields whose value is one command byte keep the low 8 bits of the number.
std::uint8_t ReadNumberByte(std::string_view text);

}  // namespace reader_link
