#pragma once

#include <cstdint>

#include "reader_link/accepted_ids.h"

namespace tavrix {

// The readers Tavrix lists. The updater lists more (brennor/profile).
inline constexpr reader_link::AcceptedId kReaderIds[] = {
    {0x19F5, "1009"},
    {0x19F5, "xx03"},
    {0x10C4, "1009"},
};
static_assert(reader_link::WellFormed(kReaderIds));

bool AcceptsIds(std::uint16_t vendorId, std::uint16_t productId);

// Tavrix's readers, and its doctor: it does not know the updater's ids, and it checks the
// keyboard layout, since its readers type into the desktop.
inline constexpr reader_link::ProgramProfile kProfile{
    .acceptsIds = AcceptsIds,
    .acceptedIds = kReaderIds,
    .updaterAcceptsIds = nullptr,
    .checksKeyboardLayout = true,
};

}  // namespace tavrix
