#include "key_watch/sim_keyboard.h"

#include <algorithm>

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

}  // namespace key_watch
