/*
 * Runs the watch over scripted and simulated keyboards and checks how key events are grouped into
 * cards, what ends a watch and what is then shown. RunWatch reads a source, hands each card to an
 * observer and returns a result, which WatchOutcome turns into success or failure together with
 * the same options. Source and watch share one virtual clock that the source moves forward instead
 * of sleeping, so times are exact and nothing really waits. A watch uses up its source and
 * advances its clock, so each run gets new ones.
 */
#include "key_watch/watch.h"

#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "key_watch/sim_keyboard.h"
#include "key_watch/us_keyboard.h"

namespace key_watch {
namespace {

using std::chrono::milliseconds;

// Events at given times on a virtual clock, then silence, then the scripted end.
class ScriptedSource final : public KeySource {
 public:
  // The clock must be the one given to RunWatch and must outlive the source. Events are handed out
  // in queue order, not sorted by time.
  ScriptedSource(WatchClock& clock, std::deque<KeyEvent> events, ReadStatus end)
      : clock_(clock), events_(std::move(events)), end_(end) {}
  ReadStatus Read(Micros wait, KeyEvent& event) override {
    const Micros now = clock_.Now();
    // An event due within the wait is delivered; one further off costs the caller the whole wait.
    // With the clock at 0, a wait of 300 ms and the next event at 900 ms, Read answers kTimeout
    // and leaves the clock at 300 ms.
    if (!events_.empty() && events_.front().time <= now + wait) {
      // An event that is already due is given without touching the clock.
      if (events_.front().time > now) clock_.SleepFor(events_.front().time - now);
      event = events_.front();
      events_.pop_front();
      return ReadStatus::kEvent;
    }
    // A scripted stop or loss follows the last event at once, with no silence before it, which is
    // how a card gets cut off. A kTimeout end falls through instead and stays silent for as long
    // as it is asked.
    if (events_.empty() && end_ != ReadStatus::kTimeout) return end_;
    clock_.SleepFor(wait);
    return ReadStatus::kTimeout;
  }
  std::string GoneReason() const override { return "No such device"; }

 private:
  WatchClock& clock_;
  std::deque<KeyEvent> events_;
  ReadStatus end_;
};

// Keeps copies, so the cards can be checked after the watch is over.
struct Collect final : WatchObserver {
  void Card(const CardLine& card) override { cards.push_back(card); }
  std::vector<CardLine> cards;
};

// Presses (and releases) of the digit keys typing `digits`, `gap` apart from `start`.
std::deque<KeyEvent> Digits(const std::string& digits, Micros start, Micros gap) {
  std::deque<KeyEvent> events;
  Micros at = start;
  for (const char c : digits) {
    // Only the key's code is kept, not its Shift, so the text may hold just characters typed
    // without Shift; \r, \t and a space work.
    const int code = UsKeyForChar(c)->code;
    events.push_back({code, KeyAction::kPress, at});
    // The release is a fixed 100 µs after its press, whatever the gap to the next key.
    events.push_back({code, KeyAction::kRelease, at + Micros(100)});
    at += gap;
  }
  return events;
}

TEST(Watch, SimulatedReaderTypesOneCardAtItsInterval) {
  VirtualWatchClock clock;
  // "04A1" typed with the default interval, then Keypad Enter.
  SimKeySource source(
      {{0, 0, 0x27}, {}, {0, 0, 0x21}, {}, {0x02, 0, 0x04}, {}, {0, 0, 0x1E}, {}, {0, 0, 0x58}, {}},
      16, clock);
  Collect seen;
  WatchOptions options;
  options.count = 1;
  // Counted in tenths of a millisecond, so 16 is the 1.6 ms shown. Five keys have four gaps
  // between them, which gives the 6400 µs checked on the clock.
  options.interval = 16;
  const auto result = RunWatch(source, clock, options, seen);
  EXPECT_EQ(result.end, WatchEnd::kCount);
  ASSERT_EQ(seen.cards.size(), 1u);
  EXPECT_EQ(FormatCardText(seen.cards[0]),
            "card 1: 04A1<Enter>  pauses: shortest 1.6 ms, median 1.6 ms, key interval 1.6 ms");
  // Four intervals of typing, on the virtual clock; the Enter ends the card at once.
  EXPECT_EQ(clock.Now(), Micros(4 * 1600));
  EXPECT_EQ(WatchOutcome(result, options), reader_link::Outcome::Success("1 card seen."));
}

TEST(Watch, KeysFasterThanTheIntervalWarn) {
  struct Case {
    Micros gap;
    // No value means the interval is unknown, which differs from a known interval of 0.
    std::optional<std::uint8_t> interval;
    bool tooFast;
  };
  const Case cases[] = {
      {Micros(1000), 16, true},  // 1.0 ms apart, the reader should pause 1.6 ms
      {Micros(1599), 16, true},
      {Micros(1600), 16, false},  // exactly the interval
      {Micros(3000), 16, false},
      {Micros(0), 0, false},               // an interval of 0 allows any speed
      {Micros(500), std::nullopt, false},  // not read: nothing to compare with
  };
  for (const auto& c : cases) {
    VirtualWatchClock clock;
    // No key here ends the card, so the stop cuts it off; it still reaches the observer with its
    // pauses and its speed mark.
    ScriptedSource source(clock, Digits("1234", Micros(0), c.gap), ReadStatus::kStopped);
    Collect seen;
    WatchOptions options;
    options.interval = c.interval;
    RunWatch(source, clock, options, seen);
    ASSERT_EQ(seen.cards.size(), 1u) << c.gap.count();
    EXPECT_EQ(seen.cards[0].tooFast, c.tooFast) << c.gap.count();
    EXPECT_EQ(FormatCardText(seen.cards[0]).find("warning") != std::string::npos, c.tooFast);
  }
}

TEST(Watch, PausesAreTheShortestAndTheMedianGap) {
  std::vector<KeyPress> presses;
  // The gaps are worked out from the press times, in the order given.
  for (const int ms : {0, 2, 3, 10, 12}) presses.push_back({2, false, milliseconds(ms)});
  // Gaps 2, 1, 7, 2: shortest 1, median of 1 2 2 7 is 2.
  const auto stats = Pauses(presses);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->shortest, milliseconds(1));
  // With four gaps there are two middle values. Both are 2 here, so this does not settle which of
  // them, or what mean, would be taken if they differed.
  EXPECT_EQ(stats->median, milliseconds(2));
  // A single press has no gap, so there are no pauses at all rather than pauses of zero.
  EXPECT_FALSE(Pauses({presses[0]}));
}

TEST(Watch, CardsAreSplitBySilenceAndTheWatchEndsAsAsked) {
  // The three cards start at 100, 900 and 1800 ms, with 2 ms between the keys of a card. None has
  // an end key, so the long silences alone separate them.
  auto events = Digits("12", milliseconds(100), milliseconds(2));
  for (auto& e : Digits("34", milliseconds(900), milliseconds(2))) events.push_back(e);
  for (auto& e : Digits("56", milliseconds(1800), milliseconds(2))) events.push_back(e);

  {  // Until the count.
    VirtualWatchClock clock;
    ScriptedSource source(clock, events, ReadStatus::kTimeout);
    Collect seen;
    WatchOptions options;
    // The third card stays unread: the watch ends as soon as the second is complete.
    options.count = 2;
    EXPECT_EQ(RunWatch(source, clock, options, seen).end, WatchEnd::kCount);
    ASSERT_EQ(seen.cards.size(), 2u);
    EXPECT_EQ(seen.cards[0].meant, "12");
    EXPECT_EQ(seen.cards[1].meant, "34");
  }
  {  // Until the time is up: a card still being typed then is waited for.
    VirtualWatchClock clock;
    ScriptedSource source(clock, events, ReadStatus::kTimeout);
    Collect seen;
    WatchOptions options;
    // Falls between the keys of the second card, pressed at 900 and 902 ms. That card is still
    // finished and counted, while the one at 1800 ms comes too late.
    options.timeout = Micros(milliseconds(901));
    const auto result = RunWatch(source, clock, options, seen);
    EXPECT_EQ(result.end, WatchEnd::kTimeout);
    ASSERT_EQ(seen.cards.size(), 2u);
    // Running out of time is a success once a card has been seen.
    EXPECT_EQ(WatchOutcome(result, options), reader_link::Outcome::Success("2 cards seen."));
  }
}

// Cards one after another, then how the watch ends; what is shown and what the run ends with.
TEST(Watch, ACardCutOffIsMarkedAndNotCountedAndAReaderGoneIsSaid) {
  using reader_link::FailureKind;
  using reader_link::Outcome;
  // A card ending in \r is whole before the end arrives; one without it is still open and is cut
  // off. With no whole card the outcome is a failure. After at least one, Ctrl-C is a success, and
  // so is a lost keyboard unless a count was asked for and not reached.
  const struct {
    const char* name;
    std::vector<std::string> cards;  // typed 2 ms a key, 1 s apart
    ReadStatus end;                  // right after the last key
    // 0 asks for no particular number of cards.
    int count;
    std::vector<std::string> lines;  // up to the pauses
    Outcome outcome;
  } cases[] = {
      {"Ctrl-C while the first card is typed",
       {"12"},
       ReadStatus::kStopped,
       0,
       {"card 1 (cut off): 12"},
       Outcome::Failure(FailureKind::kInterrupted, "No card seen.")},
      {"pulled out while the first card is typed",
       {"12"},
       ReadStatus::kGone,
       0,
       {"card 1 (cut off): 12"},
       Outcome::Failure(FailureKind::kDeviceIo, "No card seen: the reader's keyboard went away.")},
      {"Ctrl-C while the second card is typed",
       {"1\r", "34"},
       ReadStatus::kStopped,
       0,
       {"card 1: 1<Enter>", "card 2 (cut off): 34"},
       Outcome::Success("1 card seen.")},
      {"pulled out after a whole card, no count",
       {"1\r"},
       ReadStatus::kGone,
       0,
       {"card 1: 1<Enter>"},
       Outcome::Success("1 card seen, then the reader's keyboard went away.")},
      {"pulled out after a whole card, a count not reached",
       {"1\r"},
       ReadStatus::kGone,
       3,
       {"card 1: 1<Enter>"},
       Outcome::Failure(FailureKind::kDeviceIo,
                        "1 card seen, then the reader's keyboard went away.")},
      {"pulled out while the third card of three is typed",
       {"1\r", "2\r", "3"},
       ReadStatus::kGone,
       3,
       {"card 1: 1<Enter>", "card 2: 2<Enter>", "card 3 (cut off): 3"},
       Outcome::Failure(FailureKind::kDeviceIo,
                        "2 cards seen, then the reader's keyboard went away.")},
  };
  for (const auto& c : cases) {
    std::deque<KeyEvent> events;
    for (std::size_t i = 0; i < c.cards.size(); ++i) {
      // Card i starts at i seconds, far enough from the card before it.
      for (auto& e :
           Digits(c.cards[i], milliseconds(1000) * static_cast<int>(i), milliseconds(2))) {
        events.push_back(e);
      }
    }
    VirtualWatchClock clock;
    ScriptedSource source(clock, events, c.end);
    Collect seen;
    WatchOptions options;
    options.count = c.count;
    const auto result = RunWatch(source, clock, options, seen);
    ASSERT_EQ(seen.cards.size(), c.lines.size()) << c.name;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const auto text = FormatCardText(seen.cards[i]);
      // Timing is left out of the comparison. If a line has no pauses part, find gives npos and
      // substr keeps the whole line.
      EXPECT_EQ(text.substr(0, text.find("  pauses")), c.lines[i]) << c.name;
      const auto json = nlohmann::json::parse(FormatCardJson(seen.cards[i]));
      EXPECT_EQ(json["complete"], c.lines[i].find("cut off") == std::string::npos) << c.name;
      // A cut-off card takes the next number although it is not counted: the third row shows a
      // card 2 and still says 1 card seen.
      EXPECT_EQ(json["card"], i + 1) << c.name;
    }
    const auto outcome = WatchOutcome(result, options);
    EXPECT_EQ(outcome, c.outcome) << c.name << ": " << outcome;
    // A keyboard lost after enough cards is a success, and no reason is looked for there.
    if (c.end == ReadStatus::kGone && !outcome.ok) {
      EXPECT_EQ(outcome.reason, "No such device") << c.name;
    }
  }
}

// The key value ends a card at once; without one, silence does.
TEST(Watch, TheKeyValueEndsACardAndSilenceTheRest) {
  const struct {
    const char* name;
    std::string first, second;  // the second starts 50 ms after the first began
    bool spaceEnds;
    // Where silence decides, the pause is too short to split anything: the second text starts at
    // 50 ms, 48 ms after the last key of "12", against a gap of 300 ms. A Space not known as an
    // end key is ordinary text, so "1 2" and "34" join into one card.
    std::vector<std::string> cards;
  } cases[] = {
      {"Enter", "12\r", "34\r", false, {"12<Enter>", "34<Enter>"}},
      {"Tab", "12\t", "34\t", false, {"12<Tab>", "34<Tab>"}},
      {"Space, known as the key value", "12 ", "34 ", true, {"12<Space>", "34<Space>"}},
      {"Space, not known as the key value", "1 2", "34", false, {"1<Space>234"}},
      {"no key value: one card within 300 ms", "12", "34", false, {"1234"}},
  };
  for (const auto& c : cases) {
    auto events = Digits(c.first, Micros(0), milliseconds(2));
    for (auto& e : Digits(c.second, milliseconds(50), milliseconds(2))) events.push_back(e);
    VirtualWatchClock clock;
    ScriptedSource source(clock, events, ReadStatus::kTimeout);
    Collect seen;
    WatchOptions options;
    // The source never ends by itself, so the time limit has to end the watch. It leaves room for
    // the silence that closes the last card.
    options.timeout = Micros(milliseconds(1000));
    // Enter and Tab end a card without being listed; Space has to be added, since it may also be
    // part of the text.
    if (c.spaceEnds) options.endKeys.push_back(kCodeSpace);
    const auto result = RunWatch(source, clock, options, seen);
    std::vector<std::string> cards;
    for (const auto& card : seen.cards) cards.push_back(card.meant);
    EXPECT_EQ(cards, c.cards) << c.name;
    // The result's own count must agree with the cards the observer was given.
    EXPECT_EQ(result.cards, static_cast<int>(c.cards.size())) << c.name;
  }
}

TEST(Watch, NoCardSaysWhy) {
  WatchOptions timed;
  timed.timeout = Micros(milliseconds(2500));
  // The time as the user gave it, not rounded.
  WatchOptions given;
  given.timeout = Micros(milliseconds(1990));
  // Replaces the number in the message. Without such a text the message is made from the timeout
  // itself, so 2500 ms above reads 2.5 s.
  given.timeoutText = "1.99";
  struct Case {
    ReadStatus end;
    WatchOptions options;
    reader_link::Outcome outcome;
    std::string reason;
  };
  const Case cases[] = {
      {ReadStatus::kTimeout, timed,
       reader_link::Outcome::Failure(reader_link::FailureKind::kTimedOut, "No card within 2.5 s."),
       ""},
      {ReadStatus::kTimeout, given,
       reader_link::Outcome::Failure(reader_link::FailureKind::kTimedOut, "No card within 1.99 s."),
       ""},
      {ReadStatus::kStopped,
       {},
       reader_link::Outcome::Failure(reader_link::FailureKind::kInterrupted, "No card seen."),
       ""},
      {ReadStatus::kGone,
       {},
       reader_link::Outcome::Failure(reader_link::FailureKind::kDeviceIo,
                                     "No card seen: the reader's keyboard went away."),
       "No such device"},
  };
  for (const auto& c : cases) {
    VirtualWatchClock clock;
    // Without events, a stop or a loss is the answer to the very first Read; the kTimeout rows
    // instead run the virtual clock up to their limit.
    ScriptedSource source(clock, {}, c.end);
    Collect seen;
    const auto outcome = WatchOutcome(RunWatch(source, clock, c.options, seen), c.options);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_TRUE(seen.cards.empty());
  }
}

// A layout that types 1 as & and nothing for 2 (a dead key), the rest as US.
class FakeLayout final : public LayoutTyping {
 public:
  std::string name() const override { return "xx"; }
  // One string for each press, in the same order. The empty one for 2 keeps its place, so the
  // missing character can be shown where it belongs.
  std::vector<std::string> Type(const std::vector<KeyPress>& presses) override {
    std::vector<std::string> typed;
    for (const auto& p : presses) {
      // Unchecked, so the presses may only be keys that type a character on a US keyboard.
      const char c = *UsCharForCode(p.code, p.shift);
      typed.push_back(c == '1' ? "&" : c == '2' ? "" : std::string(1, c));
    }
    return typed;
  }
};

TEST(Watch, TheLayoutsTextIsShownWhenItDiffers) {
  FakeLayout layout;
  const struct {
    std::string digits;
    std::string typed;
  } cases[] = {{"1203", "&<none>03"}, {"3456", ""}};
  for (const auto& c : cases) {
    VirtualWatchClock clock;
    ScriptedSource source(clock, Digits(c.digits, Micros(0), milliseconds(2)),
                          ReadStatus::kStopped);
    Collect seen;
    WatchOptions options;
    // Plain pointers: the layouts stay owned by the test and must outlive the watch.
    options.layouts = {&layout};
    RunWatch(source, clock, options, seen);
    ASSERT_EQ(seen.cards.size(), 1u);
    ASSERT_EQ(seen.cards[0].layouts.size(), 1u);
    EXPECT_EQ(seen.cards[0].layouts[0].typed, c.typed);
    const auto json = nlohmann::json::parse(FormatCardJson(seen.cards[0]));
    EXPECT_EQ(json["text"], c.digits);
    EXPECT_EQ(json["layout"], "xx");
    EXPECT_EQ(json["layout_differs"], !c.typed.empty());
    // The JSON spells the layout's text out even when it is the same, where the card itself holds
    // an empty string.
    EXPECT_EQ(json["layout_text"], c.typed.empty() ? c.digits : c.typed);
    EXPECT_EQ(json["shortest_pause_ms"], 2.0);
    // No interval was given, and null keeps that apart from 0, which is a real setting.
    EXPECT_TRUE(json["key_interval_ms"].is_null());
  }
}

// Each layout of a list is compared with, and shown where it differs.
TEST(Watch, EveryLayoutIsComparedWith) {
  FakeLayout differs;
  // Types what was meant, and so stands for a layout with no difference to show.
  class Us final : public LayoutTyping {
   public:
    std::string name() const override { return "us"; }
    std::vector<std::string> Type(const std::vector<KeyPress>& presses) override {
      std::vector<std::string> typed;
      for (const auto& p : presses) typed.emplace_back(1, *UsCharForCode(p.code, p.shift));
      return typed;
    }
  } same;
  // Both orders are run, so a matching layout may not hide a differing one after it, nor the other
  // way round.
  for (const auto& order :
       {std::vector<LayoutTyping*>{&differs, &same}, std::vector<LayoutTyping*>{&same, &differs}}) {
    VirtualWatchClock clock;
    ScriptedSource source(clock, Digits("13", Micros(0), milliseconds(2)), ReadStatus::kTimeout);
    Collect seen;
    WatchOptions options;
    // "13" has no end key and the source never stops, so silence closes the card and the count
    // then ends the watch.
    options.count = 1;
    options.layouts = order;
    RunWatch(source, clock, options, seen);
    ASSERT_EQ(seen.cards.size(), 1u);
    const auto text = FormatCardText(seen.cards[0]);
    // The text line names just the layout that differs, wherever it stands in the list; the JSON
    // below lists both.
    EXPECT_EQ(text.substr(0, text.find("  pauses")), "card 1: 13  xx types: &3");
    const auto json = nlohmann::json::parse(FormatCardJson(seen.cards[0]));
    ASSERT_EQ(json["layouts"].size(), 2u);
    EXPECT_EQ(json["layouts"][0]["layout"], order[0]->name());
    EXPECT_EQ(json["layouts"][1]["layout"], order[1]->name());
    // The top-level layout is the first of the list, not the one that differs.
    EXPECT_EQ(json["layout"], order[0]->name());
    for (const auto& view : json["layouts"]) {
      EXPECT_EQ(view["differs"], view["layout"] == "xx");
      EXPECT_EQ(view["text"], view["layout"] == "xx" ? "&3" : "13");
    }
  }
}

// Every shown text has one reading: a literal "<" cannot be taken for a key's name.
TEST(Watch, OtherTextIsShownEscaped) {
  // A literal < is doubled, so the text <Tab> shows as <<Tab> while a real Tab shows as <Tab>.
  // Control characters without a name appear as hex, and the bytes of é pass through unchanged.
  const struct {
    std::string typed;
    std::string shown;
  } cases[] = {
      {"a\r\t \x1b\x7f"
       "é",
       "a<Enter><Tab><Space>\\x1B\\x7Fé"},
      {"<Tab>", "<<Tab>"},
      {"\t", "<Tab>"},
      {"<<", "<<<<"},
      {"a<b>c", "a<<b>c"},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleText(c.typed), c.shown) << c.typed;
  // The reader's keys: an ASCII card spelling <Tab> and a real Tab differ.
  const auto key = [](char ch) {
    const auto k = UsKeyForChar(ch);
    return KeyPress{k->code, k->shift, Micros(0)};
  };
  EXPECT_EQ(MeantText({key('<'), key('T'), key('a'), key('b'), key('>')}), "<<Tab>");
  EXPECT_EQ(MeantText({key('\t')}), "<Tab>");
  // Keys that type no character on a US keyboard are named by code.
  EXPECT_EQ(MeantText({{59, false, Micros(0)}}), "<key 59>");
}

}  // namespace
}  // namespace key_watch
