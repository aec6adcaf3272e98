/*
 * Reads key events from an input node that is grabbed on construction and released on destruction.
 * HoldKeyboard passes the source on only when the grab succeeded; otherwise the source and its
 * node are destroyed on return and the reason is reported.
 */
#include "key_watch/input_node.h"

#include <algorithm>

namespace key_watch {

NodeKeySource::NodeKeySource(std::unique_ptr<InputNode> node, const std::atomic<bool>& stop)
    : node_(std::move(node)), stop_(stop) {
  hold_ = node_->Grab();
}

NodeKeySource::~NodeKeySource() {
  if (held()) node_->Release();
}

KeyboardOpening HoldKeyboard(std::unique_ptr<InputNode> node, const std::string& path,
                             const std::atomic<bool>& stop) {
  KeyboardOpening opening;
  opening.node = path;
  auto source = std::make_unique<NodeKeySource>(std::move(node), stop);
  if (!source->held()) {
    opening.failure = KeyboardFailure::kHeld;
    opening.reason = source->holdReason();
    return opening;
  }
  opening.source = std::move(source);
  return opening;
}

ReadStatus NodeKeySource::Read(Micros wait, KeyEvent& event) {
  // Short waits, so a stop is seen within a tenth of a second.
  constexpr Micros kStep = std::chrono::milliseconds(100);
  Micros left = wait;
  for (;;) {
    if (stop_.load()) return ReadStatus::kStopped;
    // Asked before the time left is checked, so a wait of zero still delivers an event that is
    // already there. A wait of 250 ms looks four times, around waits of 100, 100 and 50 ms.
    auto next = node_->Next(event);
    switch (next.read) {
      case NodeRead::kEvent:
        return ReadStatus::kEvent;
      case NodeRead::kGone:
        goneReason_ = std::move(next.reason);
        return ReadStatus::kGone;
      case NodeRead::kNone:
        break;
    }
    if (left <= Micros(0)) return ReadStatus::kTimeout;
    const Micros step = std::min(kStep, left);
    // Rounded up to whole milliseconds: 1500 µs waits 2 ms, and a rest below 1 ms does not become
    // a wait of 0.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(step + Micros(999));
    node_->WaitReadable(static_cast<int>(ms.count()));
    left -= step;
  }
}

}  // namespace key_watch
