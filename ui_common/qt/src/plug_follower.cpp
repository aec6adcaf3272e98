/*
 * Passes a device monitor's changes to a gate that waits for them to settle before running the
 * refresh. The wait uses a Qt timer unless the caller brings its own.
 */
#include "ui_common/plug_follower.h"

namespace ui_common {

QtSettleTimer::QtSettleTimer() {
  m_timer.setSingleShot(true);
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    if (ended) ended();
  });
}

// Starting a running timer begins the wait anew.
void QtSettleTimer::Start(int ms) {
  m_timer.start(ms);
}

PlugFollower::PlugFollower(DeviceMonitor& monitor, std::function<void()> refresh,
                           std::unique_ptr<SettleTimer> timer, QObject* parent)
    : QObject(parent),
      m_timer(timer ? std::move(timer) : std::make_unique<QtSettleTimer>()),
      m_gate(*m_timer, std::move(refresh)) {
  // A plug-in brings several nodes and events: each restarts the wait.
  connect(&monitor, &DeviceMonitor::Changed, this, [this] { m_gate.Changed(); });
}

void PlugFollower::SetBusy(bool busy) {
  m_gate.SetBusy(busy);
}

}  // namespace ui_common
