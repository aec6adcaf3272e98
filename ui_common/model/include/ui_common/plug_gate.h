#pragma once

#include <functional>

namespace ui_common {

// The wait for a burst of plug events to settle, given to the gate as the procedures are given
// their sleeper: each toolkit's view passes its own timer, a test one it ends by hand.
class SettleTimer {
 public:
  virtual ~SettleTimer() = default;
  // Starts the wait, or starts it again from the beginning; at its end the timer calls `ended`.
  virtual void Start(int ms) = 0;
  std::function<void()> ended;
};

// Ends only when the test says: a plug test moves on at once instead of waiting the settle out.
class HandSettleTimer final : public SettleTimer {
 public:
  void Start(int ms) override {
    running = true;
    lastMs = ms;
  }
  // Ends a running wait as the real timer would; false when none runs.
  bool End() {
    if (!running) return false;
    running = false;
    if (ended) ended();
    return true;
  }
  bool running = false;
  int lastMs = 0;
};

// When a reader list follows a device being plugged in or out: a burst of changes is awaited
// for kSettleMs, then `refresh` runs at once while the window is idle; during an action that
// holds it back (a download), once that action ends.
class PlugGate {
 public:
  static constexpr int kSettleMs = 300;
  // `timer` outlives the gate.
  PlugGate(SettleTimer& timer, std::function<void()> refresh);
  // A device was added or removed: every event of a burst restarts the wait.
  void Changed();
  // An action begins or ends; a change held back during it is applied when it ends.
  void SetBusy(bool busy);

 private:
  void Settled();
  SettleTimer& m_timer;
  std::function<void()> m_refresh;
  bool m_busy = false;
  bool m_pending = false;
};

}  // namespace ui_common
