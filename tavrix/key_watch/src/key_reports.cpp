/*
 * Compares two keyboard reports and lists the differences as key events. Modifiers come first
 * because PressTracker reads the Shift state at the moment of a press: a report that adds Shift
 * and a letter together must give Shift first.
 */
#include "key_watch/key_reports.h"

#include <algorithm>

#include "key_watch/us_keyboard.h"

namespace key_watch {

std::vector<KeyEvent> ReportEvents(const KeyboardReport& before, const KeyboardReport& after,
                                   std::chrono::microseconds time) {
  std::vector<KeyEvent> events;
  for (int bit = 0; bit < 8; ++bit) {
    const bool was = (before[0] >> bit) & 1u;
    const bool is = (after[0] >> bit) & 1u;
    if (was != is) {
      events.push_back({ModifierCode(bit), is ? KeyAction::kPress : KeyAction::kRelease, time});
    }
  }
  // Searches all six key slots, so a key that only moved to another slot makes no event.
  const auto holds = [](const KeyboardReport& r, std::uint8_t usage) {
    return std::find(r.begin() + 2, r.end(), usage) != r.end();
  };
  for (std::size_t i = 2; i < before.size(); ++i) {
    const std::uint8_t usage = before[i];
    // Zero marks an empty slot, and a usage without an input code makes no event.
    if (usage != 0 && !holds(after, usage) && CodeForUsage(usage) != 0) {
      events.push_back({CodeForUsage(usage), KeyAction::kRelease, time});
    }
  }
  for (std::size_t i = 2; i < after.size(); ++i) {
    const std::uint8_t usage = after[i];
    if (usage != 0 && !holds(before, usage) && CodeForUsage(usage) != 0) {
      events.push_back({CodeForUsage(usage), KeyAction::kPress, time});
    }
  }
  return events;
}

}  // namespace key_watch
