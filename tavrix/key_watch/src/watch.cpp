/*
 * Watches a keyboard source and cuts its stream of keys into cards. RunWatch feeds each event to a
 * tracker, collects the presses that come out, and closes a card at an end key or after a silence;
 * MakeCard then works out its text, pauses and layout views for the observer. The loop ends on the
 * wanted count, the time limit, a stop or a lost keyboard, and WatchOutcome turns that ending into
 * success or failure. The two formatters render the same CardLine as a text line or as JSON.
 */
#include "key_watch/watch.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "key_watch/us_keyboard.h"
#include "reader_link/json_text.h"

namespace key_watch {

Micros SteadyWatchClock::Now() {
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyWatchClock::SleepFor(Micros duration) {
  std::this_thread::sleep_for(duration);
}

std::vector<int> WatchOptions::DefaultEndKeys() {
  return {kCodeKeypadEnter, kCodeEnter, kCodeTab};
}

// Presses at 0, 10, 30 and 36 ms have gaps of 10, 20 and 6 ms: shortest 6, median 10. An even
// number of gaps takes the mean of the middle two. One press has no gap, hence no result.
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
    // The interval counts steps of 100 microseconds: at 20, a shortest pause of 1900 is too fast
    // and one of 2000 is not.
    card.tooFast = card.pauses->shortest < Micros(100 * *card.interval);
  }
  for (auto* layout : options.layouts) {
    LayoutView view{layout->name(), {}};
    std::string typed;
    for (const auto& text : layout->Type(presses)) {
      // A key that types nothing under the layout still shows where it was.
      typed += text.empty() ? "<none>" : VisibleText(text);
    }
    // An empty `typed` means the layout types the meant text; both formatters rely on that.
    if (typed != card.meant) view.typed = typed;
    card.layouts.push_back(std::move(view));
  }
  return card;
}

}  // namespace

// Blocks until one of the four endings. `presses` holds the card in progress, and whether it is
// empty decides how long to wait and whether the time limit may end the watch.
WatchResult RunWatch(KeySource& source, WatchClock& clock, const WatchOptions& options,
                     WatchObserver& observer) {
  WatchResult result;
  const Micros start = clock.Now();
  PressTracker tracker;
  std::vector<KeyPress> presses;
  // A card whose keys were still coming when the watch ended is shown, marked, not counted.
  const auto finishCard = [&](bool complete) {
    // A silence with no keys pending is not a card.
    if (presses.empty()) return;
    // A cut-off card gets the next number too, though the count stays as it is.
    auto card = MakeCard(result.cards + 1, presses, options);
    card.complete = complete;
    if (complete) {
      ++result.cards;
    } else {
      result.cutOff = true;
    }
    observer.Card(card);
    presses.clear();
  };
  const auto endsCard = [&](const KeyPress& press) {
    return std::find(options.endKeys.begin(), options.endKeys.end(), press.code) !=
           options.endKeys.end();
  };
  for (;;) {
    // A count of 0 sets no limit. Checking before the read ends the watch right after the last
    // card, without another wait.
    if (options.count > 0 && result.cards >= options.count) {
      result.end = WatchEnd::kCount;
      return result;
    }
    // Between cards the hour is only a long wait: when it runs out, nothing is pending and the
    // loop goes round. Within a card each event, a release too, starts the gap afresh.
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
        if (const auto press = tracker.Take(event)) {
          presses.push_back(*press);
          // The key value ends the card: the next card may follow sooner than the gap.
          if (endsCard(*press)) finishCard(true);
        }
        break;
      // Silence ends a card as fully as an end key does, so cards without one are counted too.
      case ReadStatus::kTimeout:
        finishCard(true);
        break;
      case ReadStatus::kStopped:
        finishCard(false);
        result.end = WatchEnd::kStopped;
        return result;
      case ReadStatus::kGone:
        finishCard(false);
        result.end = WatchEnd::kGone;
        result.goneReason = source.GoneReason();
        return result;
    }
  }
}

// Rounds to the nearest tenth: 2049 microseconds give "2.0 ms", 2050 give "2.1 ms".
std::string Milliseconds(Micros duration) {
  const auto tenths = (duration.count() + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " ms";
}

namespace {

// Cuts off after the tenth instead of rounding: 1550 ms give "1.5 s".
std::string Seconds(Micros duration) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
}

}  // namespace

// Once a card has been counted, a timeout or a stop is still success. A cut-off card is not
// counted, so a watch stopped within its first card reports that none was seen.
reader_link::Outcome WatchOutcome(const WatchResult& result, const WatchOptions& options) {
  const std::string seen =
      std::to_string(result.cards) + (result.cards == 1 ? " card seen" : " cards seen");
  if (result.cards > 0 && result.end == WatchEnd::kGone) {
    // The reader pulled out is said; it fails the run when more cards were asked for.
    const std::string message = seen + ", then the reader's keyboard went away.";
    if (options.count > 0) {
      return reader_link::Outcome::Failure(reader_link::FailureKind::kDeviceIo, message,
                                           result.goneReason);
    }
    return reader_link::Outcome::Success(message);
  }
  if (result.cards > 0) return reader_link::Outcome::Success(seen + ".");
  switch (result.end) {
    case WatchEnd::kTimeout:
      return reader_link::Outcome::Failure(
          reader_link::FailureKind::kTimedOut,
          "No card within " +
              (options.timeoutText.empty() ? Seconds(options.timeout.value_or(Micros(0)))
                                           : options.timeoutText + " s") +
              ".");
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

// A layout appears only where its text differs from the meant one, so a plain card stays short.
std::string FormatCardText(const CardLine& card) {
  std::string line =
      "card " + std::to_string(card.number) + (card.complete ? ": " : " (cut off): ") + card.meant;
  for (const auto& view : card.layouts) {
    if (!view.typed.empty()) line += "  " + view.layout + " types: " + view.typed;
  }
  line += "  pauses: ";
  line += card.pauses ? "shortest " + Milliseconds(card.pauses->shortest) + ", median " +
                            Milliseconds(card.pauses->median)
                      : std::string("none (one key)");
  line += card.interval ? ", key interval " + Milliseconds(Micros(100 * *card.interval))
                        : std::string(", key interval not read");
  if (card.tooFast) line += "  warning: keys came faster than the key interval";
  return line;
}

// Every field is present on each card, with null for a pause, interval or layout that is not
// known. The ordered object keeps the fields in the order they are set here.
std::string FormatCardJson(const CardLine& card) {
  nlohmann::ordered_json object;
  using Json = nlohmann::ordered_json;
  object["card"] = card.number;
  object["complete"] = card.complete;
  object["text"] = card.meant;
  object["keys"] = card.keys;
  // The first layout in the fields of one; every layout, the first too, in `layouts`.
  const auto shown = [&](const LayoutView& view) {
    return view.typed.empty() ? card.meant : view.typed;
  };
  const LayoutView* first = card.layouts.empty() ? nullptr : &card.layouts.front();
  object["layout"] = first == nullptr ? Json() : Json(first->layout);
  object["layout_text"] = first == nullptr ? card.meant : shown(*first);
  object["layout_differs"] = first != nullptr && !first->typed.empty();
  Json layouts = Json::array();
  for (const auto& view : card.layouts) {
    layouts.push_back(
        Json{{"layout", view.layout}, {"text", shown(view)}, {"differs", !view.typed.empty()}});
  }
  object["layouts"] = std::move(layouts);
  const auto ms = [](Micros d) { return Json(static_cast<double>(d.count()) / 1000.0); };
  object["shortest_pause_ms"] = card.pauses ? ms(card.pauses->shortest) : Json();
  object["median_pause_ms"] = card.pauses ? ms(card.pauses->median) : Json();
  object["key_interval_ms"] = card.interval ? ms(Micros(100 * *card.interval)) : Json();
  object["too_fast"] = card.tooFast;
  // Layout output is escaped as text output escapes it.
  return reader_link::DumpJson(object);
}

}  // namespace key_watch
