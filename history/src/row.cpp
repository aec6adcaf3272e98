/*
 * Turns a row's values into the texts the history stores and shows, and checks the times a query
 * starts from. UtcTimeText writes fixed-width fields from year to millisecond, so for four-digit
 * years the order of the texts is the order of the times, which the database's comparison and
 * sorting rely on.
 */
#include "history/row.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <utility>

namespace history {

namespace {

// These names are stored in the database and matched when it is read: changing one leaves the rows
// already written with a name ActionFromName no longer finds.
constexpr std::array<std::pair<Action, std::string_view>, 5> kActionNames = {{
    {Action::kSet, "set"},
    {Action::kScriptLoad, "load"},
    {Action::kKeyInterval, "interval"},
    {Action::kTestCommand, "send"},
    {Action::kFlash, "flash"},
}};

bool Digits(std::string_view text, std::size_t from, std::size_t count) {
  if (text.size() < from + count) return false;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::string_view ActionName(Action action) {
  for (const auto& [each, name] : kActionNames) {
    if (each == action) return name;
  }
  return "set";
}

std::optional<Action> ActionFromName(std::string_view name) {
  for (const auto& [each, eachName] : kActionNames) {
    if (eachName == name) return each;
  }
  return std::nullopt;
}

std::string IdHex(std::uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", id);
  return text;
}

std::string UtcTimeText(std::int64_t millisecondsSinceEpoch) {
  using namespace std::chrono;
  const sys_time<milliseconds> point{milliseconds(millisecondsSinceEpoch)};
  // floor rounds towards the past, so the time of day is not negative before 1970 either: -1 gives
  // day -1 and 86399999 ms, written 1969-12-31T23:59:59.999Z.
  const auto day = floor<days>(point);
  const year_month_day date{day};
  const hh_mm_ss time{point - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

std::string UtcNow() {
  using namespace std::chrono;
  return UtcTimeText(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// The steady clock's zero point is unspecified: only the difference of two readings means
// anything.
std::int64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsSinceText(std::string_view text) {
  // An ending Z is taken off a bare date too: 2026-12-18Z becomes the 10 characters of 2026-12-18
  // and passes.
  if (text.ends_with('Z') && text.size() > 10) text.remove_suffix(1);
  // YYYY-MM-DD, then optionally Thh:mm, :ss, .mmm: each piece a fixed place in the text.
  if (!(Digits(text, 0, 4) && text.size() >= 10 && text[4] == '-' && Digits(text, 5, 2) &&
        text[7] == '-' && Digits(text, 8, 2))) {
    return false;
  }
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (text.size() == 10) return true;
  if (!(text.size() >= 16 && text[10] == 'T' && Digits(text, 11, 2) && text[13] == ':' &&
        Digits(text, 14, 2))) {
    return false;
  }
  if (text.size() == 16) return true;
  if (!(text.size() >= 19 && text[16] == ':' && Digits(text, 17, 2))) return false;
  if (text.size() == 19) return true;
  // The longest form, 2026-12-18T09:40:01.123, has exactly 23 characters; one or two millisecond
  // digits, or more than three, are refused.
  return text.size() == 23 && text[19] == '.' && Digits(text, 20, 3);
}

}  // namespace history
