#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "key_watch/reader_keyboard.h"
#include "key_watch/watch.h"
#include "reader_link/outcome.h"

// A keyboard's input node, read while it is held for one watch (Linux: an evdev node).
namespace key_watch {

enum class NodeRead { kEvent, kNone, kGone };

// What a look at the node found: a key event or none waiting, or (kGone, failed with kind
// kDeviceIo and the system's words in `reason`) the device left.
struct NodeNext : reader_link::Outcome {
  NodeRead read = NodeRead::kNone;

  static NodeNext Found(NodeRead read) { return {reader_link::Outcome::Success({}), read}; }
  static NodeNext Gone(std::string reason) {
    return {reader_link::Outcome::Failure(reader_link::FailureKind::kDeviceIo, "The keyboard left",
                                          std::move(reason)),
            NodeRead::kGone};
  }
};

class InputNode {
 public:
  virtual ~InputNode() = default;
  // Takes the keys for this reader only: no window sees them while it is held. A failure is
  // kCannotOpen with the system's words.
  virtual reader_link::Outcome Grab() = 0;
  virtual void Release() = 0;
  // Waits up to `ms` for something to read; false when nothing came.
  virtual bool WaitReadable(int ms) = 0;
  // The next key event waiting, none, or that the device left.
  virtual NodeNext Next(KeyEvent& event) = 0;
};

// The words a node that cannot be held fails with.
inline reader_link::Outcome CannotHold(std::string reason) {
  return reader_link::Outcome::Failure(reader_link::FailureKind::kCannotOpen,
                                       "Cannot hold the keyboard", std::move(reason));
}

// Reads key events from a held node. The node is held from construction and released on
// every way out: the end of the watch, a stop (Ctrl-C), or the device leaving.
class NodeKeySource final : public KeySource {
 public:
  NodeKeySource(std::unique_ptr<InputNode> node, const std::atomic<bool>& stop);
  ~NodeKeySource() override;
  NodeKeySource(const NodeKeySource&) = delete;
  NodeKeySource& operator=(const NodeKeySource&) = delete;

  bool held() const { return hold_.ok; }
  // Why the node could not be held, in the system's words.
  const std::string& holdReason() const { return hold_.reason; }
  ReadStatus Read(Micros wait, KeyEvent& event) override;
  std::string GoneReason() const override { return goneReason_; }

 private:
  std::unique_ptr<InputNode> node_;
  const std::atomic<bool>& stop_;
  reader_link::Outcome hold_;
  std::string goneReason_;
};

// The reader's keyboard on `node` (the device node `path`), held for one watch. A keyboard
// another program holds fails at once (kHeld): its keys would reach that program too, and the
// watch could not tell a missing card from keys taken away.
KeyboardOpening HoldKeyboard(std::unique_ptr<InputNode> node, const std::string& path,
                             const std::atomic<bool>& stop);

}  // namespace key_watch
