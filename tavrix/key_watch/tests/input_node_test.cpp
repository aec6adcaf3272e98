/*
 * Runs a NodeKeySource over a scripted input node and checks that the node is taken once and given
 * back only if taking it worked. The fake node counts its grabs and releases in a log that the
 * test owns, so the counts can still be read once the source has destroyed the node. Reads come
 * from a queue; when it is empty, the node can raise the same stop flag the source was given,
 * which ends a watch without threads or signals.
 */
#include "key_watch/input_node.h"

#include <gtest/gtest.h>

#include <deque>

namespace key_watch {
namespace {

// What a watch did with the node: held, read, released.
struct NodeLog {
  int grabs = 0;
  int releases = 0;
};

class FakeNode final : public InputNode {
 public:
  // The log and the stop flag are kept by reference and by pointer, so both must outlive the node.
  FakeNode(NodeLog& log, std::deque<NodeRead> reads, bool grabWorks = true,
           std::atomic<bool>* stopAfterReads = nullptr)
      : log_(log), reads_(std::move(reads)), grabWorks_(grabWorks), stop_(stopAfterReads) {}
  reader_link::Outcome Grab() override {
    ++log_.grabs;
    return grabWorks_ ? reader_link::Outcome::Success({}) : CannotHold("Device or resource busy");
  }
  void Release() override { ++log_.releases; }
  // Returns at once, so the tests spend no real time waiting.
  bool WaitReadable(int) override { return false; }
  NodeNext Next(KeyEvent& event) override {
    if (reads_.empty()) {
      // Ctrl-C arrives once the keys so far were read.
      if (stop_ != nullptr) stop_->store(true);
      return NodeNext::Found(NodeRead::kNone);
    }
    const NodeRead read = reads_.front();
    reads_.pop_front();
    // Filled in before the kind of read is looked at, so a kGone read leaves a press in the event
    // as well. Code 2 is the digit 1.
    event = {2, KeyAction::kPress, Micros(0)};
    return read == NodeRead::kGone ? NodeNext::Gone("No such device") : NodeNext::Found(read);
  }

 private:
  NodeLog& log_;
  std::deque<NodeRead> reads_;
  bool grabWorks_;
  std::atomic<bool>* stop_;
};

struct Ignore final : WatchObserver {
  void Card(const CardLine&) override { ++cards; }
  int cards = 0;
};

TEST(NodeKeySource, TheKeyboardIsHeldWhileWatchingAndReleasedOnEveryWayOut) {
  const struct {
    const char* way;
    std::deque<NodeRead> reads;
    bool interrupt;
    WatchEnd end;
  } cases[] = {
      {"Ctrl-C", {NodeRead::kEvent, NodeRead::kEvent}, true, WatchEnd::kStopped},
      {"the reader pulled out", {NodeRead::kEvent, NodeRead::kGone}, false, WatchEnd::kGone},
      {"the count reached", {NodeRead::kEvent}, false, WatchEnd::kCount},
  };
  for (const auto& c : cases) {
    NodeLog log;
    std::atomic<bool> stop{false};
    VirtualWatchClock clock;
    Ignore observer;
    WatchResult result;
    {
      // Destroying the source is what gives the node back, so it lives in a scope of its own: no
      // release yet after RunWatch, exactly one after the brace.
      NodeKeySource source(
          std::make_unique<FakeNode>(log, c.reads, true, c.interrupt ? &stop : nullptr), stop);
      EXPECT_TRUE(source.held());
      WatchOptions options;
      // Interrupted: no count, so only the stop ends the watch.
      options.count = c.interrupt ? 0 : 1;
      options.cardGap = Micros(0);
      result = RunWatch(source, clock, options, observer);
      EXPECT_EQ(log.releases, 0) << c.way << ": released before the watch ended";
    }
    EXPECT_EQ(result.end, c.end) << c.way;
    EXPECT_EQ(observer.cards, 1) << c.way;
    EXPECT_EQ(log.grabs, 1) << c.way;
    EXPECT_EQ(log.releases, 1) << c.way;
    if (c.end == WatchEnd::kGone) {
      EXPECT_EQ(result.goneReason, "No such device");
    }
  }
}

TEST(NodeKeySource, ANodeThatCouldNotBeHeldIsNotReleased) {
  NodeLog log;
  // Already raised, so Read on a source that holds nothing answers kStopped.
  std::atomic<bool> stop{true};
  {
    NodeKeySource source(std::make_unique<FakeNode>(log, std::deque<NodeRead>{}, false), stop);
    EXPECT_FALSE(source.held());
    KeyEvent event;
    EXPECT_EQ(source.Read(Micros(1000), event), ReadStatus::kStopped);
  }
  EXPECT_EQ(log.releases, 0);
}

// A keyboard another program holds fails the opening at once, naming the node; one that can
// be held is watched.
TEST(NodeKeySource, AKeyboardHeldElsewhereIsSaidAtOnce) {
  std::atomic<bool> stop{false};
  // The same opening twice: once with a grab that works, once with one that is refused.
  for (const bool free : {true, false}) {
    NodeLog log;
    {
      const auto opening = HoldKeyboard(
          std::make_unique<FakeNode>(log, std::deque<NodeRead>{}, free), "/dev/input/event7", stop);
      EXPECT_EQ(opening.source != nullptr, free);
      EXPECT_EQ(opening.node, "/dev/input/event7");
      const auto outcome = KeyboardFailureOutcome(opening);
      if (free) {
        EXPECT_TRUE(outcome.ok);
        continue;
      }
      EXPECT_EQ(opening.failure, KeyboardFailure::kHeld);
      EXPECT_EQ(outcome,
                reader_link::Outcome::Failure(
                    reader_link::FailureKind::kCannotOpen,
                    "Another program holds the reader's keyboard interface /dev/input/event7: "
                    "close it and watch again."));
      // Comparing outcomes leaves the reason out, so the system's own text needs this check.
      EXPECT_EQ(outcome.reason, "Device or resource busy");
      EXPECT_TRUE(opening.note.empty());
    }
    EXPECT_EQ(log.grabs, 1);
    EXPECT_EQ(log.releases, free ? 1 : 0);
  }
}

}  // namespace
}  // namespace key_watch
