#pragma once

namespace ui_common {

// When a reader list follows a device being plugged in or out: a burst of changes is awaited
// for kSettleMs, then the list is refreshed at once while the window is idle; during an action
// that holds it back (a download), once that action ends. Each toolkit's view keeps the timer.
class PlugGate {
 public:
  static constexpr int kSettleMs = 300;
  // A burst has settled: true when the list is to be refreshed now.
  bool Settled();
  // An action begins or ends: true when a change held back during it is due now.
  bool SetBusy(bool busy);

 private:
  bool m_busy = false;
  bool m_pending = false;
};

}  // namespace ui_common
