#include "key_watch/sim_keyboard.h"

#include <algorithm>
#include <memory>

#include "reader_sim/sim_typing.h"

namespace key_watch {

SimKeySource::SimKeySource(std::vector<KeyboardReport> reports, std::uint8_t interval,
                           WatchClock& clock, const std::atomic<bool>* stop)
    : reports_(std::move(reports)), interval_(100 * interval), clock_(clock), stop_(stop) {}

bool SimKeySource::SleepUntil(Micros until) {
  constexpr Micros kStep = std::chrono::milliseconds(50);
  for (Micros now = clock_.Now(); now < until; now = clock_.Now()) {
    if (stop_ != nullptr && stop_->load()) return false;
    clock_.SleepFor(std::min(kStep, until - now));
  }
  return stop_ == nullptr || !stop_->load();
}

void SimKeySource::Start() {
  started_ = true;
  const Micros start = clock_.Now();
  KeyboardReport before{};
  for (std::size_t i = 0; i < reports_.size(); ++i) {
    // A key's press and release go out together; the interval lies between keys.
    const Micros at = start + static_cast<Micros::rep>(i / 2) * interval_;
    for (const auto& e : ReportEvents(before, reports_[i], at)) events_.push_back(e);
    before = reports_[i];
  }
}

ReadStatus SimKeySource::Read(Micros wait, KeyEvent& event) {
  if (!started_) Start();
  const Micros now = clock_.Now();
  if (next_ < events_.size() && events_[next_].time <= now + wait) {
    if (!SleepUntil(events_[next_].time)) return ReadStatus::kStopped;
    event = events_[next_++];
    return ReadStatus::kEvent;
  }
  if (!SleepUntil(now + wait)) return ReadStatus::kStopped;
  return ReadStatus::kTimeout;
}

namespace {

// Whether Space, typed after the card (Output Key Value 30 30 2C), can end a card: not where
// an ASCII Output Info (format 50) may type spaces within the card's data.
bool SpaceEndsCard(const std::vector<std::vector<std::uint8_t>>& scripts) {
  bool spaceAfter = false;
  for (const auto& s : scripts) {
    if (s.size() >= 3 && s[0] == 0x30 && s[1] == 0x30) spaceAfter = s[2] == 0x2C;
    if (s.size() >= 2 && (s[0] == 0x31 || s[0] == 0x33) && s[1] == 0x50) return false;
  }
  return spaceAfter;
}

// A simulated keyboard that keeps its own clock: the watch's window has none to lend it.
class RealTimeSimKeySource final : public KeySource {
 public:
  RealTimeSimKeySource(std::vector<KeyboardReport> reports, std::uint8_t interval,
                       const std::atomic<bool>& stop)
      : source_(std::move(reports), interval, clock_, &stop) {}
  ReadStatus Read(Micros wait, KeyEvent& event) override { return source_.Read(wait, event); }

 private:
  SteadyWatchClock clock_;  // before the source, which holds it
  SimKeySource source_;
};

}  // namespace

SimulatedCard PresentSimulatedCard(const std::vector<std::vector<std::uint8_t>>& scripts,
                                   std::uint8_t interval, std::span<const std::uint8_t> uid) {
  const reader_sim::TypedCard typed = reader_sim::TypeCard(scripts, uid);
  SimulatedCard card;
  card.reports.assign(typed.reports.begin(), typed.reports.end());
  card.interval = interval;
  card.spaceEndsCard = SpaceEndsCard(scripts);
  card.needsCardData = typed.needsCardData;
  return card;
}

std::string SimulatedCardNote(const SimulatedCard& card) {
  // Say why nothing will be typed rather than wait for keys that never come: a fresh
  // simulated reader holds no output instructions, and the simulated card has nothing but its
  // UID to read.
  if (card.needsCardData) {
    return std::string(
               "the simulated card holds a UID only: the stored scripts read blocks or "
               "an EMV card number, which it does not have, so ") +
           (card.reports.empty() ? "nothing is typed" : "the typing ends there");
  }
  if (card.reports.empty()) {
    return "the simulated reader's output instructions type nothing for this card";
  }
  return {};
}

KeyboardOpening OpenSimulatedCard(const SimulatedCard& card, const std::atomic<bool>& stop) {
  KeyboardOpening opening;
  opening.source = std::make_unique<RealTimeSimKeySource>(card.reports, card.interval, stop);
  opening.note = SimulatedCardNote(card);
  return opening;
}

}  // namespace key_watch
