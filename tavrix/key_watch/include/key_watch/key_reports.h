#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "key_watch/key_events.h"

// Keyboard input reports as the input layer turns them into key events.
namespace key_watch {

// An 8-byte boot keyboard input report: modifiers, a reserved byte, six key usages.
using KeyboardReport = std::array<std::uint8_t, 8>;

// What the kernel's input layer makes of a report after the one before: the modifiers that
// changed, then the keys released and the keys pressed, each with the report's time.
std::vector<KeyEvent> ReportEvents(const KeyboardReport& before, const KeyboardReport& after,
                                   std::chrono::microseconds time);

}  // namespace key_watch
