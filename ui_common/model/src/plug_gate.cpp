#include "ui_common/plug_gate.h"

namespace ui_common {

bool PlugGate::Settled() {
  if (m_busy) {
    m_pending = true;
    return false;
  }
  m_pending = false;
  return true;
}

bool PlugGate::SetBusy(bool busy) {
  m_busy = busy;
  return !busy && m_pending && Settled();
}

}  // namespace ui_common
