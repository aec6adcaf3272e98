#pragma once

#include <cstdint>

#include "reader_link/accepted_ids.h"

namespace brennor {

// The readers Brennor lists: more than the configuration program does (tavrix/profile), so
// that it can update readers that one leaves alone.
inline constexpr reader_link::AcceptedId kReaderIds[] = {
    {0x19F5, "xxxx"},
    {0x10C4, "0007"},
    {0x10C4, "1009"},
};
static_assert(reader_link::WellFormed(kReaderIds));

bool AcceptsIds(std::uint16_t vendorId, std::uint16_t productId);

// Brennor's readers, and its doctor: a boot-mode device can be chosen where its own filter
// lists it, and the keyboard layout is not its concern. The PC/SC facts come from the
// program's PC/SC client, not from here.
inline constexpr reader_link::ProgramProfile kProfile{
    .acceptsIds = AcceptsIds,
    .acceptedIds = kReaderIds,
    .updaterAcceptsIds = AcceptsIds,
    .checksKeyboardLayout = false,
};

}  // namespace brennor
