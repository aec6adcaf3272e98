#include "key_watch/watch.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

namespace key_watch {

Micros SteadyWatchClock::Now() {
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyWatchClock::SleepFor(Micros duration) {
  std::this_thread::sleep_for(duration);
}

std::optional<PauseStats> Pauses(const std::vector<KeyPress>& presses) {
  if (presses.size() < 2) return std::nullopt;
  std::vector<Micros> gaps;
  for (std::size_t i = 1; i < presses.size(); ++i) {
    gaps.push_back(presses[i].time - presses[i - 1].time);
  }
  std::sort(gaps.begin(), gaps.end());
  const std::size_t middle = gaps.size() / 2;
  const Micros median = gaps.size() % 2 == 1 ? gaps[middle] : (gaps[middle - 1] + gaps[middle]) / 2;
  return PauseStats{gaps.front(), median};
}

namespace {

CardLine MakeCard(int number, const std::vector<KeyPress>& presses, const WatchOptions& options) {
  CardLine card;
  card.number = number;
  card.meant = MeantText(presses);
  card.keys = static_cast<int>(presses.size());
  card.pauses = Pauses(presses);
  card.interval = options.interval;
  if (card.pauses && card.interval) {
    card.tooFast = card.pauses->shortest < Micros(100 * *card.interval);
  }
  if (options.layout != nullptr) {
    card.layout = options.layout->name();
    std::string typed;
    for (const auto& text : options.layout->Type(presses)) {
      // A key that types nothing under the layout still shows where it was.
      typed += text.empty() ? "<none>" : VisibleText(text);
    }
    if (typed != card.meant) card.typed = typed;
  }
  return card;
}

}  // namespace

WatchResult RunWatch(KeySource& source, WatchClock& clock, const WatchOptions& options,
                     WatchObserver& observer) {
  WatchResult result;
  const Micros start = clock.Now();
  PressTracker tracker;
  std::vector<KeyPress> presses;
  const auto finishCard = [&] {
    if (presses.empty()) return;
    observer.Card(MakeCard(++result.cards, presses, options));
    presses.clear();
  };
  for (;;) {
    if (options.count > 0 && result.cards >= options.count) {
      result.end = WatchEnd::kCount;
      return result;
    }
    Micros wait = presses.empty() ? std::chrono::hours(1) : options.cardGap;
    if (options.timeout) {
      const Micros left = start + *options.timeout - clock.Now();
      if (left <= Micros(0) && presses.empty()) {
        result.end = WatchEnd::kTimeout;
        return result;
      }
      // A card being typed when the time is up is still waited for.
      if (presses.empty()) wait = std::min(wait, left);
    }
    KeyEvent event;
    switch (source.Read(wait, event)) {
      case ReadStatus::kEvent:
        if (const auto press = tracker.Take(event)) presses.push_back(*press);
        break;
      case ReadStatus::kTimeout:
        finishCard();
        break;
      case ReadStatus::kStopped:
        finishCard();
        result.end = WatchEnd::kStopped;
        return result;
      case ReadStatus::kGone:
        finishCard();
        result.end = WatchEnd::kGone;
        result.goneReason = source.GoneReason();
        return result;
    }
  }
}

std::string Milliseconds(Micros duration) {
  const auto tenths = (duration.count() + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " ms";
}

namespace {

std::string Seconds(Micros duration) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
}

}  // namespace

reader_link::Outcome WatchOutcome(const WatchResult& result, const WatchOptions& options) {
  if (result.cards > 0) {
    return reader_link::Outcome::Success(std::to_string(result.cards) +
                                         (result.cards == 1 ? " card seen." : " cards seen."));
  }
  switch (result.end) {
    case WatchEnd::kTimeout:
      return reader_link::Outcome::Failure(
          reader_link::FailureKind::kTimedOut,
          "No card within " + Seconds(options.timeout.value_or(Micros(0))) + ".");
    case WatchEnd::kGone:
      return reader_link::Outcome::Failure(reader_link::FailureKind::kDeviceIo,
                                           "No card seen: the reader's keyboard went away.",
                                           result.goneReason);
    case WatchEnd::kStopped:
      return reader_link::Outcome::Failure(reader_link::FailureKind::kInterrupted, "No card seen.");
    case WatchEnd::kCount:
      break;
  }
  return reader_link::Outcome::Failure(reader_link::FailureKind::kTimedOut, "No card seen.");
}

std::string FormatCardText(const CardLine& card) {
  std::string line = "card " + std::to_string(card.number) + ": " + card.meant;
  if (!card.typed.empty()) line += "  " + card.layout + " types: " + card.typed;
  line += "  pauses: ";
  line += card.pauses ? "shortest " + Milliseconds(card.pauses->shortest) + ", median " +
                            Milliseconds(card.pauses->median)
                      : std::string("none (one key)");
  line += card.interval ? ", key interval " + Milliseconds(Micros(100 * *card.interval))
                        : std::string(", key interval not read");
  if (card.tooFast) line += "  warning: keys came faster than the key interval";
  return line;
}

std::string FormatCardJson(const CardLine& card) {
  nlohmann::ordered_json object;
  object["card"] = card.number;
  object["text"] = card.meant;
  object["keys"] = card.keys;
  using Json = nlohmann::ordered_json;
  object["layout"] = card.layout.empty() ? Json() : Json(card.layout);
  object["layout_text"] = card.typed.empty() ? card.meant : card.typed;
  object["layout_differs"] = !card.typed.empty();
  const auto ms = [](Micros d) { return Json(static_cast<double>(d.count()) / 1000.0); };
  object["shortest_pause_ms"] = card.pauses ? ms(card.pauses->shortest) : Json();
  object["median_pause_ms"] = card.pauses ? ms(card.pauses->median) : Json();
  object["key_interval_ms"] = card.interval ? ms(Micros(100 * *card.interval)) : Json();
  object["too_fast"] = card.tooFast;
  // Key names and layout output are valid UTF-8; anything else is replaced, not thrown on.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace key_watch
