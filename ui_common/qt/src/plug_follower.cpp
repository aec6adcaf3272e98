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
  if (m_gate.SetBusy(busy)) m_refresh();
}

void PlugFollower::Settled() {
  if (m_gate.Settled()) m_refresh();
}

}  // namespace ui_common
