#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brennor_cli::detail {

// Written by the platform's handler, read by the download threads.
extern std::atomic<int> g_interrupts;
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free data");

// Wakes the threads waiting in a pause. Only a plain thread may notify it: the POSIX handler
// writes a byte into a pipe, read by a thread that notifies; Windows runs its handler on a
// thread of its own.
struct Wakeup {
  std::mutex mutex;
  std::condition_variable changed;
  std::condition_variable waitersChanged;
  int waiting = 0;

  void Notify() {
    { std::lock_guard lock(mutex); }
    changed.notify_all();
  }
  bool Wait(int seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    ++waiting;
    waitersChanged.notify_all();
    const bool woken =
        changed.wait_until(lock, deadline, [seen] { return g_interrupts.load() != seen; });
    --waiting;
    return woken;
  }
  void AwaitWaiters(int count) {
    std::unique_lock lock(mutex);
    waitersChanged.wait(lock, [&] { return waiting >= count; });
  }
};

}  // namespace brennor_cli::detail
