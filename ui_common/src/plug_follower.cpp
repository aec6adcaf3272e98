/*
 * Refreshes a device list once a burst of plug events has settled, and decides which row stays
 * selected afterwards. Each change restarts a single-shot timer; if it runs out during a busy
 * spell, the refresh is held until that ends.
 */
#include "ui_common/plug_follower.h"

namespace ui_common {

PlugFollower::PlugFollower(DeviceMonitor& monitor, std::function<void()> refresh, QObject* parent)
    : QObject(parent), m_refresh(std::move(refresh)) {
  m_settle.setSingleShot(true);
  m_settle.setInterval(kSettleMs);
  // A plug-in brings several nodes and events: each restarts the wait.
  connect(&monitor, &DeviceMonitor::Changed, &m_settle, qOverload<>(&QTimer::start));
  connect(&m_settle, &QTimer::timeout, this, &PlugFollower::Settled);
}

void PlugFollower::SetBusy(bool busy) {
  m_busy = busy;
  // However many waits ran out while busy, one refresh makes up for them.
  if (!busy && m_pending) Settled();
}

void PlugFollower::Settled() {
  if (m_busy) {
    m_pending = true;
    return;
  }
  m_pending = false;
  m_refresh();
}

bool SameReader(const reader_link::ReaderEntry& a, const reader_link::ReaderEntry& b) {
  return a.kind == b.kind && a.productName == b.productName && a.location == b.location;
}

// Order counts: the same readers in other rows make a different list.
bool SameList(const reader_link::DeviceTable& before, const reader_link::DeviceTable& after) {
  if (before.count != after.count) return false;
  for (std::size_t i = 0; i < before.count; ++i) {
    if (!SameReader(before.rows[i], after.rows[i])) return false;
  }
  return true;
}

int KeptSelection(const reader_link::DeviceTable& before, int selected,
                  const reader_link::DeviceTable& after) {
  // -1 means nothing to select; otherwise row 0 is the fallback.
  if (after.count == 0) return -1;
  if (selected < 0 || selected >= before.count) return 0;
  // A reader with a location is found wherever its row has moved to.
  const auto& chosen = before.rows[static_cast<std::size_t>(selected)];
  if (!chosen.location.empty()) {
    // If row 0 is unplugged, a reader chosen in row 2 is found in row 1.
    for (int row = 0; row < after.count; ++row) {
      if (SameReader(chosen, after.rows[static_cast<std::size_t>(row)])) return row;
    }
    return 0;
  }
  // Without a location, identical readers cannot be told apart, so only the same row counts.
  if (selected >= 0 && selected < before.count && selected < after.count &&
      SameReader(before.rows[static_cast<std::size_t>(selected)],
                 after.rows[static_cast<std::size_t>(selected)])) {
    return selected;
  }
  return 0;
}

}  // namespace ui_common
