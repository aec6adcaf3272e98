#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "key_watch/key_events.h"
#include "reader_link/outcome.h"

// Watching what a reader types: key events in, one line per card out.
namespace key_watch {

using Micros = std::chrono::microseconds;

// Time for the watch and for a simulated reader's typing; tests pass a virtual one.
class WatchClock {
 public:
  virtual ~WatchClock() = default;
  virtual Micros Now() = 0;
  virtual void SleepFor(Micros duration) = 0;
};

class SteadyWatchClock final : public WatchClock {
 public:
  Micros Now() override;
  void SleepFor(Micros duration) override;
};

// Advances only when slept on.
class VirtualWatchClock final : public WatchClock {
 public:
  Micros Now() override { return now_; }
  void SleepFor(Micros duration) override { now_ += duration; }

 private:
  Micros now_{0};
};

enum class ReadStatus { kEvent, kTimeout, kGone, kStopped };

// Where the key events of a reader's keyboard come from. Holds the keyboard for itself while
// it lives, where the platform allows.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits up to `wait` for the next event. kStopped when asked to stop (an interrupt), kGone
  // when the keyboard went away.
  virtual ReadStatus Read(Micros wait, KeyEvent& event) = 0;
  // Why the source went away, in the system's words; empty when not known.
  virtual std::string GoneReason() const { return {}; }
};

// What a keyboard layout makes of keys: one UTF-8 text per press (empty for a key that types
// nothing, such as a dead key).
class LayoutTyping {
 public:
  virtual ~LayoutTyping() = default;
  virtual std::string name() const = 0;
  virtual std::vector<std::string> Type(const std::vector<KeyPress>& presses) = 0;
};

// The pauses between one key press and the next.
struct PauseStats {
  Micros shortest{0};
  Micros median{0};
};
// nullopt for fewer than two presses.
std::optional<PauseStats> Pauses(const std::vector<KeyPress>& presses);

// What one layout compared with types for a card.
struct LayoutView {
  std::string layout;  // its name
  std::string typed;   // shown as `meant` is; empty when it is `meant`
};

// One card as the reader typed it.
struct CardLine {
  int number = 0;                   // 1 for the first card of the watch
  std::string meant;                // the text as the reader means it, Enter/Tab/Space by name
  std::vector<LayoutView> layouts;  // one per layout compared with, in their order
  // False when the watch ended (Ctrl-C, the reader pulled out) while the card was typed.
  bool complete = true;
  int keys = 0;
  std::optional<PauseStats> pauses;
  std::optional<std::uint8_t> interval;  // the reader's key interval, in 100 µs
  bool tooFast = false;                  // a pause shorter than the key interval
};

struct WatchOptions {
  int count = 0;                  // stop after this many cards; 0: no limit
  std::optional<Micros> timeout;  // stop after this long; nullopt: no limit
  std::string timeoutText;        // the timeout in seconds as the user gave it, if given
  std::optional<std::uint8_t> interval;
  std::vector<LayoutTyping*> layouts;  // compared with, each in turn
  // Keys further apart than this belong to different cards: far above the longest key
  // interval a reader takes (25.5 ms).
  Micros cardGap = std::chrono::milliseconds(300);
  // Keys that end a card at once: the key values a reader types after the card's data. Enter
  // and Tab never occur within the data; Space does (an ASCII card), so it ends a card only
  // where the reader is known to type it as its key value.
  std::vector<int> endKeys = DefaultEndKeys();
  static std::vector<int> DefaultEndKeys();
};

class WatchObserver {
 public:
  virtual ~WatchObserver() = default;
  virtual void Card(const CardLine& card) = 0;
};

enum class WatchEnd { kCount, kTimeout, kStopped, kGone };

struct WatchResult {
  int cards = 0;        // whole cards; a card cut off is not counted
  bool cutOff = false;  // the watch ended while a card was typed
  WatchEnd end = WatchEnd::kStopped;
  std::string goneReason;
};

// Reads the source until the count is reached, the time is up, it is stopped or it goes away;
// tells the observer each card as soon as its keys have stopped coming.
WatchResult RunWatch(KeySource& source, WatchClock& clock, const WatchOptions& options,
                     WatchObserver& observer);

// The watch's closing message: ok when a whole card was seen, unless the reader went away
// before the count asked for was reached.
reader_link::Outcome WatchOutcome(const WatchResult& result, const WatchOptions& options);

// "0.1 ms" steps, as the key interval counts.
std::string Milliseconds(Micros duration);

// One card as one line of text; `card` as one JSON object (one line).
std::string FormatCardText(const CardLine& card);
std::string FormatCardJson(const CardLine& card);

}  // namespace key_watch
