#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "key_watch/watch.h"

// A keyboard's input node, read while it is held for one watch (Linux: an evdev node).
namespace key_watch {

enum class NodeRead { kEvent, kNone, kGone };

class InputNode {
 public:
  virtual ~InputNode() = default;
  // Takes the keys for this reader only: no window sees them while it is held.
  virtual bool Grab() = 0;
  virtual void Release() = 0;
  // Waits up to `ms` for something to read; false when nothing came.
  virtual bool WaitReadable(int ms) = 0;
  // The next key event waiting; kNone when none waits, kGone when the device left.
  virtual NodeRead Next(KeyEvent& event) = 0;
  virtual std::string LastError() const = 0;
};

// Reads key events from a held node. The node is held from construction and released on
// every way out: the end of the watch, a stop (Ctrl-C), or the device leaving.
class NodeKeySource final : public KeySource {
 public:
  NodeKeySource(std::unique_ptr<InputNode> node, const std::atomic<bool>& stop);
  ~NodeKeySource() override;
  NodeKeySource(const NodeKeySource&) = delete;
  NodeKeySource& operator=(const NodeKeySource&) = delete;

  bool held() const { return held_; }
  ReadStatus Read(Micros wait, KeyEvent& event) override;
  std::string GoneReason() const override { return goneReason_; }

 private:
  std::unique_ptr<InputNode> node_;
  const std::atomic<bool>& stop_;
  bool held_ = false;
  std::string goneReason_;
};

}  // namespace key_watch
