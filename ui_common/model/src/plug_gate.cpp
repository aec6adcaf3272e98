#include "ui_common/plug_gate.h"

#include <utility>

namespace ui_common {

PlugGate::PlugGate(SettleTimer& timer, std::function<void()> refresh)
    : m_timer(timer), m_refresh(std::move(refresh)) {
  m_timer.ended = [this] { Settled(); };
}

void PlugGate::Changed() {
  m_timer.Start(kSettleMs);
}

void PlugGate::Settled() {
  if (m_busy) {
    m_pending = true;
    return;
  }
  m_pending = false;
  m_refresh();
}

void PlugGate::SetBusy(bool busy) {
  m_busy = busy;
  if (!busy && m_pending) Settled();
}

}  // namespace ui_common
