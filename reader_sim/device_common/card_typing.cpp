/*
 * Turns a card's UID into key reports and hands them out in timed pairs. Start builds the whole
 * list at once, PollTimeoutMs tells the caller's loop how long it may wait, and TakeDue moves
 * through the list and sets the next due time, which Sent can only push later. Typing is over once
 * next_ reaches the end of the list.
 */
#include "card_typing.h"

#include <algorithm>

namespace reader_sim {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseCardUid(std::string_view text) {
  if (text.size() % 2 != 0 || text.size() < 8 || text.size() > 20) return std::nullopt;
  std::vector<std::uint8_t> uid;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    // Checked before the digits are combined: "A1" gives 10 * 16 + 1 = 161, but a -1 would yield a
    // wrong byte.
    if (high < 0 || low < 0) return std::nullopt;
    uid.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return uid;
}

bool CardTyping::Start(const std::vector<std::vector<std::uint8_t>>& scripts, std::uint8_t interval,
                       std::span<const std::uint8_t> uid, DeviceClock::time_point now) {
  if (typing()) return false;
  reports_ = TypeCard(scripts, uid).reports;
  next_ = 0;
  due_ = now;
  interval_ = std::chrono::microseconds(100 * interval);
  return true;
}

int CardTyping::PollTimeoutMs(DeviceClock::time_point now) const {
  if (!typing()) return -1;
  // Cut, as the switch's wait is: the loop comes round early rather than late.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due_ - now);
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

std::vector<KeyboardReport> CardTyping::TakeDue(DeviceClock::time_point now) {
  // However late the call, it yields one stroke, so missed ones are not sent in a burst.
  if (!typing() || now < due_) return {};
  // TypeCard gives each stroke as its press and its release, in that order.
  const std::size_t end = std::min(next_ + 2, reports_.size());
  std::vector<KeyboardReport> due(reports_.begin() + static_cast<std::ptrdiff_t>(next_),
                                  reports_.begin() + static_cast<std::ptrdiff_t>(end));
  next_ = end;
  due_ = now + interval_;
  return due;
}

void CardTyping::Sent(DeviceClock::time_point at) {
  due_ = std::max(due_, at + interval_);
}

void CardTyping::Cancel() {
  reports_.clear();
  next_ = 0;
}

}  // namespace reader_sim
