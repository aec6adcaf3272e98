#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace reader_link {

// Every report that crosses the HID interface: report id 0x00 and the device's 64 bytes.
inline constexpr std::size_t kReportSize = 65;
using Report = std::array<std::uint8_t, kReportSize>;

}  // namespace reader_link
