#include "reader_link/recording.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>

#include "reader_link/device_table.h"
#include "reader_link/shown_text.h"

namespace reader_link {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A blank separates words and a backslash starts an escape, so neither may stand for itself inside
// a word. The unsigned parameter also takes UTF-16 units; those above 0x7E are escaped.
bool Plain(unsigned value) {
  return value >= 0x21 && value <= 0x7E && value != '\\';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of `digits` hex digits at `word[at]`, or -1.
long HexAt(std::string_view word, std::size_t at, std::size_t digits) {
  // Catches an escape cut short at the end of a word before its missing digits are read.
  if (at + digits > word.size()) return -1;
  long value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int d = HexValue(word[at + i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// Splits at every single blank and drops nothing: two blanks in a row, or one at the end, give an
// empty word. The format's checks reject empty words, since an empty value is written "-".
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at <= line.size()) {
    const std::size_t blank = line.find(' ', at);
    const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
    words.emplace_back(line.substr(at, end - at));
    if (blank == std::string_view::npos) break;
    at = blank + 1;
  }
  return words;
}

// Undoes Words for the first `count` words; a count beyond the end takes them all.
std::string Join(const std::vector<std::string>& words, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && i < words.size(); ++i) {
    if (i != 0) text.push_back(' ');
    text += words[i];
  }
  return text;
}

// Fills the digits from the right and keeps leading zeros, because the readers of these words
// expect exactly four digits: 0x2D becomes "002D".
std::string Hex4(std::uint16_t value) {
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kHexDigits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return text;
}

// The word a recording gives a failed open's kind.
const char* OpenFailureWord(FailureKind kind) {
  switch (kind) {
    case FailureKind::kAccessDenied:
      return "permission";
    case FailureKind::kNoReader:
      return "notfound";
    // The remaining kinds share one word, so they all come back from a recording as kCannotOpen.
    default:
      return "other";
  }
}

FailureKind OpenFailureOfWord(std::string_view word) {
  if (word == "permission") return FailureKind::kAccessDenied;
  if (word == "notfound") return FailureKind::kNoReader;
  return FailureKind::kCannotOpen;
}

// How many words of an event the program decides (the rest is the device's answer).
std::size_t ComparedWords(std::string_view kind) {
  for (const std::string_view withArgument :
       {"out", "open", "wait", "pcsc-connect", "pcsc-transmit"}) {
    // The kind and its argument. For "open PATH ok" a message about a difference then shows "open
    // PATH" without the recorded answer.
    if (kind == withArgument) return 2;
  }
  return 1;
}

// A missing word reads as empty, which is not "ok", so callers need no size check and take their
// failure branch.
std::string At(const std::vector<std::string>& words, std::size_t i) {
  return i < words.size() ? words[i] : std::string();
}

// Passes reports to the device it owns and notes the outcome, such as "out HEX ok" or "in fail
// REASON". The reason is escaped so that it stays one word however many blanks it has.
class RecordingDevice final : public HidDevice {
 public:
  RecordingDevice(std::unique_ptr<HidDevice> inner, Recorder& recorder, int row)
      : inner_(std::move(inner)), recorder_(recorder), row_(row) {}
  Outcome SendOutputReport(const Report& report) override {
    auto sent = inner_->SendOutputReport(report);
    recorder_.Event(row_, "out " + HexWord(report.data(), report.size()) +
                              (sent ? " ok" : " fail " + EscapeBytes(sent.reason)));
    return sent;
  }
  Outcome GetInputReport(Report& report) override {
    auto got = inner_->GetInputReport(report);
    recorder_.Event(row_, got ? "in ok " + HexWord(report.data(), report.size())
                              : "in fail " + EscapeBytes(got.reason));
    return got;
  }

 private:
  std::unique_ptr<HidDevice> inner_;
  Recorder& recorder_;
  int row_;
};

// Writes in the order that ReplayBackend takes: the "enumerate" line with the count, then one
// "device" line for each entry. The order of a device line's fields must match the indexes read
// there and the checks in IsEvent.
class RecordingBackend final : public HidBackend {
 public:
  RecordingBackend(HidBackend& inner, Recorder& recorder, int row)
      : inner_(inner), recorder_(recorder), row_(row) {}
  std::vector<HidDeviceInfo> Enumerate() override {
    auto devices = inner_.Enumerate();
    recorder_.Event(row_, "enumerate " + std::to_string(devices.size()));
    for (const auto& d : devices) {
      recorder_.Event(row_, "device " + EscapeBytes(d.path) + ' ' + Hex4(d.vendorId) + ' ' +
                                Hex4(d.productId) + ' ' + Hex4(d.usagePage) + ' ' + Hex4(d.usage) +
                                ' ' + EscapeBytes(d.location) + ' ' + EscapeUnits(d.productString));
    }
    return devices;
  }
  OpenedDevice Open(const std::string& path) override {
    auto opened = inner_.Open(path);
    recorder_.Event(row_, "open " + EscapeBytes(path) +
                              (opened ? std::string(" ok")
                                      : std::string(" fail ") + OpenFailureWord(opened.kind) + ' ' +
                                            EscapeBytes(opened.reason)));
    if (opened) {
      opened.device = std::make_unique<RecordingDevice>(std::move(opened.device), recorder_, row_);
    }
    return opened;
  }

 private:
  HidBackend& inner_;
  Recorder& recorder_;
  int row_;
};

class RecordedSleeper final : public Sleeper {
 public:
  RecordedSleeper(Sleeper& inner, Recorder& recorder, int row)
      : inner_(inner), recorder_(recorder), row_(row) {}
  // The wait is part of the recording because a replay compares its length too.
  void SleepMs(std::uint32_t ms) override {
    recorder_.Event(row_, "wait " + std::to_string(ms));
    inner_.SleepMs(ms);
  }

 private:
  Sleeper& inner_;
  Recorder& recorder_;
  int row_;
};

// Answers from the recording without any hardware. Success or failure is what was recorded, and
// Take moves the row on by one event per call.
class ReplayDevice final : public HidDevice {
 public:
  ReplayDevice(Replay& replay, int row) : replay_(replay), row_(row) {}
  Outcome SendOutputReport(const Report& report) override {
    // The report is part of the request, so one differing byte ends the run. What comes back is
    // only the answer: "ok", or "fail" and the reason.
    const auto rest = replay_.Take(row_, "out " + HexWord(report.data(), report.size()));
    if (At(rest, 0) == "ok") return Outcome::Success({});
    return SendFailed(UnescapeBytes(At(rest, 1)).value_or(std::string()));
  }
  Outcome GetInputReport(Report& report) override {
    // Reading has no argument to compare; the request only has to meet an "in" event.
    const auto rest = replay_.Take(row_, "in");
    if (At(rest, 0) != "ok") return ReadFailed(UnescapeBytes(At(rest, 1)).value_or(std::string()));
    // The recording was checked when it was opened: an answer holds a whole report.
    const auto bytes = BytesOfHexWord(At(rest, 1));
    if (!bytes || bytes->size() != report.size()) return ReadFailed({});
    std::copy(bytes->begin(), bytes->end(), report.begin());
    return Outcome::Success({});
  }

 private:
  Replay& replay_;
  int row_;
};

class ReplayBackend final : public HidBackend {
 public:
  ReplayBackend(Replay& replay, int row) : replay_(replay), row_(row) {}
  std::vector<HidDeviceInfo> Enumerate() override {
    const auto rest = replay_.Take(row_, "enumerate");
    const long count = std::strtol(At(rest, 0).c_str(), nullptr, 10);
    std::vector<HidDeviceInfo> devices;
    for (long i = 0; i < count; ++i) {
      // Taken before its fields are looked at, so a line left out below is still used up and the
      // next Take meets the right event.
      const auto w = replay_.Take(row_, "device");
      HidDeviceInfo d;
      const auto path = UnescapeBytes(At(w, 0));
      const auto location = UnescapeBytes(At(w, 5));
      const auto product = UnescapeUnits(At(w, 6));
      // HexAt gives -1 for a bad field, which is why the values are kept as long until they have
      // been checked.
      const long ids[4] = {HexAt(At(w, 1), 0, 4), HexAt(At(w, 2), 0, 4), HexAt(At(w, 3), 0, 4),
                           HexAt(At(w, 4), 0, 4)};
      // Checked when the recording was opened; a line that changed since is left out.
      if (!path || !location || !product || w.size() != 7 ||
          std::any_of(std::begin(ids), std::end(ids), [](long v) { return v < 0; })) {
        continue;
      }
      d.path = *path;
      d.vendorId = static_cast<std::uint16_t>(ids[0]);
      d.productId = static_cast<std::uint16_t>(ids[1]);
      d.usagePage = static_cast<std::uint16_t>(ids[2]);
      d.usage = static_cast<std::uint16_t>(ids[3]);
      d.location = *location;
      d.productString = *product;
      devices.push_back(std::move(d));
    }
    return devices;
  }
  OpenedDevice Open(const std::string& path) override {
    // Escaping the path again makes it the same single word the recorder wrote, so the two can be
    // compared as text.
    const auto rest = replay_.Take(row_, "open " + EscapeBytes(path));
    if (At(rest, 0) == "ok")
      return OpenedDevice::Opened(std::make_unique<ReplayDevice>(replay_, row_));
    return OpenedDevice::NotOpened(OpenFailureOfWord(At(rest, 1)),
                                   UnescapeBytes(At(rest, 2)).value_or(std::string()));
  }

 private:
  Replay& replay_;
  int row_;
};

// Does not pause at all: it only checks that the run asks for the recorded wait, so a replay is
// not held up by them.
class ReplaySleeper final : public Sleeper {
 public:
  ReplaySleeper(Replay& replay, int row) : replay_(replay), row_(row) {}
  void SleepMs(std::uint32_t ms) override { replay_.Take(row_, "wait " + std::to_string(ms)); }

 private:
  Replay& replay_;
  int row_;
};

}  // namespace

// Makes one word of any bytes: "a b" becomes "a\x20b". Empty bytes become "-", and so a lone "-"
// has to be written as its escape to stay distinct. UnescapeBytes undoes both.
std::string EscapeBytes(std::string_view bytes) {
  if (bytes.empty()) return "-";
  if (bytes == "-") return "\\x2D";
  std::string word;
  for (const char c : bytes) {
    const auto value = static_cast<unsigned char>(c);
    if (Plain(value)) {
      word.push_back(c);
    } else {
      word += "\\x";
      word.push_back(kHexDigits[value >> 4]);
      word.push_back(kHexDigits[value & 0xF]);
    }
  }
  return word;
}

// For text that fills the rest of its line, so blanks stay and an empty line needs no mark. A
// carriage return is escaped, which keeps it apart from one that belongs to the file's line
// ending.
std::string EscapeLine(std::string_view bytes) {
  std::string line;
  for (const char c : bytes) {
    const auto value = static_cast<unsigned char>(c);
    if (value == ' ' || Plain(value)) {
      line.push_back(c);
    } else {
      line += "\\x";
      line.push_back(kHexDigits[value >> 4]);
      line.push_back(kHexDigits[value & 0xF]);
    }
  }
  return line;
}

// Refuses an empty word, a character that should have been escaped and an unfinished escape, so a
// damaged line is noticed and not read as something else.
std::optional<std::string> UnescapeBytes(std::string_view word) {
  if (word == "-") return std::string();
  if (word.empty()) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '\\') {
      if (!Plain(static_cast<unsigned char>(word[i]))) return std::nullopt;
      bytes.push_back(word[i]);
      continue;
    }
    if (i + 1 >= word.size() || word[i + 1] != 'x') return std::nullopt;
    const long value = HexAt(word, i + 2, 2);
    if (value < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(value));
    // Together with the loop's own step this passes the four characters of one escape, such as
    // \x2D.
    i += 3;
  }
  return bytes;
}

// Works on single units and not on characters, so a zero or a lone surrogate in a product string
// comes back exactly as it was.
std::string EscapeUnits(const std::u16string& units) {
  if (units.empty()) return "-";
  if (units == u"-") return "\\u002D";
  std::string word;
  for (const char16_t unit : units) {
    if (Plain(unit)) {
      word.push_back(static_cast<char>(unit));
    } else {
      word += "\\u" + Hex4(static_cast<std::uint16_t>(unit));
    }
  }
  return word;
}

std::optional<std::u16string> UnescapeUnits(std::string_view word) {
  if (word == "-") return std::u16string();
  if (word.empty()) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '\\') {
      if (!Plain(static_cast<unsigned char>(word[i]))) return std::nullopt;
      units.push_back(static_cast<char16_t>(word[i]));
      continue;
    }
    if (i + 1 >= word.size() || word[i + 1] != 'u') return std::nullopt;
    const long value = HexAt(word, i + 2, 4);
    if (value < 0) return std::nullopt;
    units.push_back(static_cast<char16_t>(value));
    // With the loop's step, six characters: the backslash, the u and four digits.
    i += 5;
  }
  return units;
}

// Two digits for each byte, high half first: 0x0A becomes "0A". No bytes become "-", as a word may
// not be empty.
std::string HexWord(const std::uint8_t* bytes, std::size_t count) {
  std::string word;
  word.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    word.push_back(kHexDigits[bytes[i] >> 4]);
    word.push_back(kHexDigits[bytes[i] & 0xF]);
  }
  return word.empty() ? "-" : word;
}

std::optional<std::vector<std::uint8_t>> BytesOfHexWord(std::string_view word) {
  std::vector<std::uint8_t> bytes;
  if (word == "-") return bytes;
  // An odd count of digits cannot be whole bytes. The empty word is refused too, because no bytes
  // are written "-".
  if (word.empty() || word.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < word.size(); i += 2) {
    const long value = HexAt(word, i, 2);
    if (value < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

// The time stamps of the events count from this moment.
Recorder::Recorder(std::string program, std::vector<std::string> args)
    : program_(std::move(program)),
      args_(std::move(args)),
      start_(std::chrono::steady_clock::now()) {}

// May be called from several threads; the lock guards entries_. A thread may read the clock first
// and still append second, so times across rows need not rise.
void Recorder::Event(int row, std::string text) {
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
  std::lock_guard lock(mutex_);
  entries_.push_back({row, since.count(), std::move(text)});
}

// Takes the bytes raw and in pieces of any length; Text cuts them into lines later, so a line may
// arrive in several calls.
void Recorder::Output(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  output_.append(bytes);
}

// Lays out the header, program, arguments, events by row, output and exit code. The lock is held
// throughout, so the result is one consistent state even while other threads still record.
std::string Recorder::Text(int exitCode) const {
  std::lock_guard lock(mutex_);
  std::string text(kRecordingHeader);
  text += "\nprogram " + program_ + "\nargs";
  for (const auto& arg : args_) text += ' ' + EscapeBytes(arg);
  text.push_back('\n');
  std::vector<const Entry*> ordered;
  ordered.reserve(entries_.size());
  for (const auto& e : entries_) ordered.push_back(&e);
  // Sorting pointers spares copying the entries, and equal rows keep the order in which they were
  // added.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Entry* a, const Entry* b) { return a->row < b->row; });
  char stamp[32];
  for (const Entry* e : ordered) {
    std::snprintf(stamp, sizeof stamp, "%.6f ", e->seconds);
    text += stamp + (e->row < 0 ? std::string("-") : std::to_string(e->row)) + ' ' + e->text + '\n';
  }
  std::size_t at = 0;
  while (at < output_.size()) {
    const std::size_t end = output_.find('\n', at);
    const std::size_t stop = end == std::string::npos ? output_.size() : end;
    text += (end == std::string::npos ? "output-part " : "output ") +
            EscapeLine(std::string_view(output_).substr(at, stop - at)) + '\n';
    // Steps over the line feed. Output that ends in one leaves `at` at the size, so no empty last
    // line is added; without one it goes past the size and the loop ends as well.
    at = stop + 1;
  }
  text += "exit " + std::to_string(exitCode) + '\n';
  return text;
}

namespace {

// A decimal number of at most `maxDigits` digits and no sign.
std::optional<std::uint64_t> Decimal(std::string_view word, std::size_t maxDigits) {
  // The limit on digits bounds the value: callers that use the number allow at most 10 digits,
  // which 64 bits hold easily.
  if (word.empty() || word.size() > maxDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Seconds since the run started: digits, then a point and digits.
bool IsTime(std::string_view word) {
  // Accepts "12" and "12.000345". "12." fails on its empty fraction and "1.2.3" on the second
  // point; only the form counts, the value is not used.
  const std::size_t point = word.find('.');
  if (point == std::string_view::npos) return Decimal(word, 20).has_value();
  return Decimal(word.substr(0, point), 20) && Decimal(word.substr(point + 1), 20);
}

// The row of an event: "-" (the program's own thread) or a row of the device table.
std::optional<int> RowOfWord(std::string_view word) {
  if (word == "-") return -1;
  // Both the range check here and the "-" case keep the result between -1 and the last table row,
  // so adding one gives a valid index into rows_.
  const auto value = Decimal(word, 2);
  if (!value || *value >= kDeviceTableRows) return std::nullopt;
  return static_cast<int>(*value);
}

bool IsText(const std::string& word) {
  return UnescapeBytes(word).has_value();
}

bool IsHex4(const std::string& word) {
  return word.size() == 4 && HexAt(word, 0, 4) >= 0;
}

bool IsReport(const std::string& word) {
  // The exact size matters: ReplayDevice copies the answer into a report of fixed size.
  const auto bytes = BytesOfHexWord(word);
  return bytes && bytes->size() == kReportSize;
}

// "ok" with nothing after it, or "fail" and a reason.
bool IsResult(const std::vector<std::string>& w, std::size_t at) {
  // The word count must match exactly, so extra words after "ok" or a missing reason are refused.
  // The size is tested before the word is read.
  return (w.size() == at + 1 && w[at] == "ok") ||
         (w.size() == at + 2 && w[at] == "fail" && IsText(w[at + 1]));
}

// Whether the words of an event (from its kind on) are one the format allows.
bool IsEvent(const std::vector<std::string>& w) {
  // Needs at least one word; ReadEventLine makes sure of it by asking for three on the line.
  const std::string& kind = w[0];
  const std::size_t n = w.size();
  if (kind == "enumerate") return n == 2 && Decimal(w[1], 9).has_value();
  if (kind == "device") {
    // The kind and seven fields. ReplayBackend::Enumerate expects the same seven once Take has
    // removed the kind.
    return n == 8 && IsText(w[1]) && IsHex4(w[2]) && IsHex4(w[3]) && IsHex4(w[4]) && IsHex4(w[5]) &&
           IsText(w[6]) && UnescapeUnits(w[7]).has_value();
  }
  if (kind == "open") {
    return n >= 3 && IsText(w[1]) &&
           ((n == 3 && w[2] == "ok") ||
            (n == 5 && w[2] == "fail" &&
             (w[3] == "permission" || w[3] == "notfound" || w[3] == "other") && IsText(w[4])));
  }
  if (kind == "out") return n >= 3 && IsReport(w[1]) && IsResult(w, 2);
  if (kind == "in") {
    return n == 3 && ((w[1] == "ok" && IsReport(w[2])) || (w[1] == "fail" && IsText(w[2])));
  }
  if (kind == "wait") {
    const auto ms = Decimal(w.size() == 2 ? w[1] : std::string(), 10);
    // Ten digits reach past 32 bits, so the value is compared as well: 4294967295 is the longest
    // wait that SleepMs can take.
    return n == 2 && ms && *ms <= 0xFFFFFFFFu;
  }
  if (kind == "pcsc-establish") return IsResult(w, 1);
  if (kind == "pcsc-list") {
    if (n == 3 && w[1] == "fail") return IsText(w[2]);
    const auto count = Decimal(n >= 3 ? w[2] : std::string(), 9);
    // The count must agree with the names that follow: "pcsc-list ok 2 A B" has five words, and
    // five less three is 2.
    if (n < 3 || w[1] != "ok" || !count || *count != n - 3) return false;
    return std::all_of(w.begin() + 3, w.end(), IsText);
  }
  if (kind == "pcsc-connect") return n >= 3 && IsText(w[1]) && IsResult(w, 2);
  if (kind == "pcsc-transmit") {
    // Commands and answers here may have any length, even none, written "-"; only the reports of
    // "out" and "in" have a fixed size.
    return n == 4 && BytesOfHexWord(w[1]).has_value() &&
           ((w[2] == "ok" && BytesOfHexWord(w[3]).has_value()) || (w[2] == "fail" && IsText(w[3])));
  }
  if (kind == "pcsc-disconnect") return n == 1;
  // What the image's signature was judged to be (the updater's own event).
  if (kind == "signature") return n >= 2 && n <= 3 && std::all_of(w.begin() + 1, w.end(), IsText);
  return false;
}

// A line quoted in a message: escaped, and cut when long.
std::string Quoted(std::string_view line) {
  return CutForLine(EscapeForTerminal(line));
}

// An event line: time, row, then the event's words. Empty `why` when it is one.
struct EventLine {
  int row = 0;
  std::vector<std::string> words;  // from the kind on
  std::string why;
};

EventLine ReadEventLine(std::string_view line) {
  EventLine e;
  auto words = Words(line);
  // Time, row and kind are the least an event can have.
  if (words.size() < 3) {
    e.why = "not an event: " + Quoted(line);
    return e;
  }
  if (!IsTime(words[0])) {
    e.why = "not a time: " + Quoted(words[0]);
    return e;
  }
  const auto row = RowOfWord(words[1]);
  if (!row) {
    e.why =
        "not a row (- or 0 to " + std::to_string(kDeviceTableRows - 1) + "): " + Quoted(words[1]);
    return e;
  }
  e.row = *row;
  // Moves the words from the kind on, which leaves those in `words` empty; the message below
  // therefore quotes the line.
  e.words.assign(std::make_move_iterator(words.begin() + 2), std::make_move_iterator(words.end()));
  if (!IsEvent(e.words)) e.why = "not an event the format allows: " + Quoted(line);
  return e;
}

// Lines that are not events: the header's and the run's output and exit code.
bool IsOtherLine(std::string_view line) {
  // The first word decides, or the whole line when it has no blank. Event lines begin with a time,
  // so they cannot be mistaken for these.
  const std::string_view head = line.substr(0, line.find(' '));
  return line.empty() || head == "program" || head == "args" || head == "output" ||
         head == "output-part" || head == "exit";
}

// Keeps its own copy of the text, so the caller's view need not live as long as the replay.
class TextSource final : public Replay::Source {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t count) override {
    // Also keeps the subtraction below from wrapping round.
    if (offset >= text_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, text_.size() - offset);
    std::memcpy(into, text_.data() + offset, n);
    return n;
  }

 private:
  std::string text_;
};

// Owns the file and remembers where the last read ended, so reading straight on needs no seek. The
// cursors of several rows share it, and a change from one to another does seek.
class FileSource final : public Replay::Source {
 public:
  explicit FileSource(FileHandle file) : file_(std::move(file)) {}
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t count) override {
    if (offset != position_) {
      // Past what a long holds nothing is read: no recording is that long.
      if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
          std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) {
        return 0;
      }
    }
    const std::size_t n = std::fread(into, 1, count, file_.get());
    position_ = offset + n;
    return n;
  }

 private:
  FileHandle file_;
  std::uint64_t position_ = 0;
};

}  // namespace

// Reads a recording line by line from any offset, through a buffer of its own.
struct Replay::Cursor {
  static constexpr std::size_t kBufferBytes = 16 * 1024;
  std::uint64_t bufferStart = 0;  // the file offset of buffer[0]
  std::size_t filled = 0;
  std::size_t at = 0;
  std::size_t line = 0;  // the number of the line read last
  std::vector<char> buffer;

  // Forgets the buffered bytes, so the next line is read from the source at `offset`. `lineNumber`
  // is the line before it, since Next adds one.
  void MoveTo(std::uint64_t offset, std::size_t lineNumber) {
    bufferStart = offset;
    filled = 0;
    at = 0;
    line = lineNumber;
  }
  std::uint64_t Offset() const { return bufferStart + at; }

  // The next line without its line feed (and a carriage return before it); false at the end.
  // A line longer than the limit keeps its start and sets `tooLong`.
  bool Next(Source& source, std::string& text, bool& tooLong) {
    text.clear();
    tooLong = false;
    if (buffer.empty()) buffer.resize(kBufferBytes);
    bool any = false;
    for (;;) {
      if (at == filled) {
        // The used-up block ends where the next begins. At the end of the source nothing is
        // filled, and Offset still gives the right place.
        bufferStart += filled;
        filled = source.ReadAt(bufferStart, buffer.data(), buffer.size());
        at = 0;
        if (filled == 0) break;
      }
      any = true;
      const char* start = buffer.data() + at;
      const auto* feed = static_cast<const char*>(std::memchr(start, '\n', filled - at));
      const std::size_t n = feed != nullptr ? static_cast<std::size_t>(feed - start) : filled - at;
      const std::size_t room =
          kMaxRecordingLineBytes - std::min(kMaxRecordingLineBytes, text.size());
      // Only the part that fits is kept, but the rest is still read up to its line feed, so the
      // next call starts on a new line and the line numbers stay right.
      if (n > room) tooLong = true;
      text.append(start, std::min(n, room));
      at += n;
      if (feed != nullptr) {
        ++at;
        break;
      }
    }
    // False only when not a byte was left; a last line without a line feed still counts as a line.
    if (!any) return false;
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return true;
  }
};

// What Scan learns about one row, and how far the replay has come in it. `taken` never passes
// `events`, and `cursor` stands after the last event taken.
struct Replay::Row {
  std::uint64_t firstOffset = 0;  // where the row's first event line starts
  std::size_t firstLine = 0;      // its number; 0: the row has no events
  std::size_t events = 0;
  std::size_t taken = 0;
  std::size_t endLine = 0;         // the line after the row's last event
  std::unique_ptr<Cursor> cursor;  // made when the replay first asks for the row
};

// One more than the device table has, as index 0 is the program's own thread, row -1; row n is at
// index n + 1.
Replay::Replay() : rows_(kDeviceTableRows + 1) {}
Replay::~Replay() = default;

// Takes over the source and returns a replay only when the whole recording passed its checks;
// otherwise null, with the reason in `error` if that is given.
std::unique_ptr<Replay> Replay::Open(std::unique_ptr<Source> source, std::string* error) {
  auto replay = std::unique_ptr<Replay>(new Replay());
  replay->source_ = std::move(source);
  if (!replay->Scan(error)) return nullptr;
  return replay;
}

std::unique_ptr<Replay> Replay::Open(FileHandle file, std::string* error) {
  return Open(std::make_unique<FileSource>(std::move(file)), error);
}

std::unique_ptr<Replay> Replay::Parse(std::string_view text, std::string* error) {
  return Open(std::make_unique<TextSource>(text), error);
}

// Reads the recording once from start to end, checks each line and notes for each row where its
// events start and how many there are. The events themselves are not kept; NextEvent reads them
// again when they are asked for.
bool Replay::Scan(std::string* error) {
  const auto fail = [error](std::size_t line, const std::string& why) {
    if (error != nullptr) *error = "line " + std::to_string(line) + ": " + why;
    return false;
  };
  Cursor cursor;
  std::string line;
  bool tooLong = false;
  // Per row: how many device lines its last enumeration still owes, and that line.
  std::vector<std::uint64_t> devicesOwed(rows_.size(), 0);
  std::vector<std::size_t> owedBy(rows_.size(), 0);
  for (;;) {
    const std::uint64_t offset = cursor.Offset();
    if (!cursor.Next(*source_, line, tooLong)) break;
    const std::size_t number = cursor.line;
    if (number == 1) {
      if (line != kRecordingHeader) return fail(1, "not a recording of version 1");
      continue;
    }
    const std::string_view head = std::string_view(line).substr(0, line.find(' '));
    // Output may be cut, as its text is not used here. In other lines a missing end would change
    // their meaning.
    if (tooLong && head != "output" && head != "output-part") {
      return fail(number,
                  "a line longer than " + std::to_string(kMaxRecordingLineBytes) + " bytes");
    }
    if (head == "program") {
      // Skips "program " with its blank; the minimum covers a line that is only "program".
      program_ = line.substr(std::min(line.size(), std::size_t{8}));
      continue;
    }
    if (head == "args") {
      const auto words = Words(line);
      args_.clear();
      for (std::size_t i = 1; i < words.size(); ++i) {
        const auto arg = UnescapeBytes(words[i]);
        if (!arg) return fail(number, "unreadable argument " + Quoted(words[i]));
        args_.push_back(*arg);
      }
      continue;
    }
    // The run's output and exit code are for whoever compares a replay with the recording.
    if (IsOtherLine(line)) continue;
    const EventLine e = ReadEventLine(line);
    if (!e.why.empty()) return fail(number, e.why);
    const auto index = static_cast<std::size_t>(e.row + 1);
    const bool device = e.words[0] == "device";
    // After "enumerate 2" the row owes two device lines, and each one lowers the count. Another
    // kind of event before it reaches zero is an error. The count is kept per row, so lines of
    // other rows may lie between.
    if (devicesOwed[index] > 0 && !device) {
      return fail(number, "a device line was expected: the enumeration of line " +
                              std::to_string(owedBy[index]) + " lists more");
    }
    if (device && devicesOwed[index] == 0) {
      return fail(number, "a device line without an enumeration before it");
    }
    if (device) --devicesOwed[index];
    if (e.words[0] == "enumerate") {
      devicesOwed[index] = *Decimal(e.words[1], 9);
      owedBy[index] = number;
    }
    Row& row = rows_[index];
    if (row.firstLine == 0) {
      row.firstLine = number;
      row.firstOffset = offset;
    }
    ++row.events;
    row.endLine = number + 1;
  }
  if (cursor.line == 0) return fail(1, "empty file");
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (devicesOwed[i] > 0) {
      return fail(cursor.line, "the recording ends before the devices of the enumeration of line " +
                                   std::to_string(owedBy[i]));
    }
  }
  // The place named in messages about a row that has no events of its own.
  endLine_ = cursor.line + 1;
  return true;
}

// Finds the row's next event by reading on from its cursor past the lines of others. With
// `advance` false it only looks: the cursor goes back and `taken` stays. False means that the
// row's events are used up. The callers hold mutex_, since the cursors share one source.
bool Replay::NextEvent(Row& row, int rowNumber, bool advance, std::size_t& line,
                       std::vector<std::string>& words) {
  // Going by the count from Scan saves reading the rest of the file after the row's last event.
  if (row.taken >= row.events) return false;
  if (!row.cursor) {
    row.cursor = std::make_unique<Cursor>();
    row.cursor->MoveTo(row.firstOffset, row.firstLine - 1);
  }
  Cursor& cursor = *row.cursor;
  const std::uint64_t startOffset = cursor.Offset();
  const std::size_t startLine = cursor.line;
  std::string text;
  bool tooLong = false;
  for (;;) {
    // The file was read whole when it was opened: a line missing or changed since is a
    // recording that cannot be read.
    if (!cursor.Next(*source_, text, tooLong)) {
      Stop("Recording unreadable at line " + std::to_string(cursor.line + 1) +
               ": the file changed while it was replayed",
           kExitRecordingUnreadable);
    }
    if (IsOtherLine(text)) continue;
    // Another row's line is that row's to read: only its row word is looked at here.
    if (!tooLong) {
      // Cuts out the second word alone, between the first two blanks, which is much cheaper than
      // checking a full event of another row.
      const std::size_t first = text.find(' ');
      const std::size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
      if (second != std::string::npos &&
          RowOfWord(std::string_view(text).substr(first + 1, second - first - 1)) != rowNumber) {
        continue;
      }
    }
    EventLine e = ReadEventLine(text);
    if (!e.why.empty() || tooLong) {
      Stop("Recording unreadable at line " + std::to_string(cursor.line) + ": " +
               (tooLong ? std::string("a line too long") : e.why),
           kExitRecordingUnreadable);
    }
    if (e.row != rowNumber) continue;
    line = cursor.line;
    words = std::move(e.words);
    break;
  }
  if (advance) {
    ++row.taken;
  } else {
    // The next call reads the same event again, with the same line number.
    cursor.MoveTo(startOffset, startLine);
  }
  return true;
}

// Sets what Stop calls before it ends the process itself.
void Replay::SetStop(ReplayStop stop) {
  std::lock_guard lock(mutex_);
  stop_ = std::move(stop);
}

// Does not return to its caller, and Take and NextEvent rely on that: the code after their checks
// assumes that the check held. The handler runs with mutex_ held, because the callers lock it
// first.
void Replay::Stop(const std::string& message, int exitCode) {
  if (stop_) stop_(message, exitCode);
  // Flushed by hand, since std::_Exit runs no destructors or exit handlers that would do it.
  std::cout.flush();
  std::cerr << message << '\n';
  std::cerr.flush();
  // Other threads of a run over every reader may still be talking to their readers.
  std::_Exit(exitCode);
}

void Replay::Differs(std::size_t line, std::string_view expected, std::string_view got) {
  Stop("Replay differs at line " + std::to_string(line) + ": expected " + CutForLine(expected) +
           ", got " + CutForLine(got),
       kExitReplayDiffers);
}

// Compares the request with the start of the row's next event and returns the words left over, the
// recorded answer. The request "wait 50" against "wait 50" leaves nothing; "out HEX" against "out
// HEX ok" leaves "ok".
std::vector<std::string> Replay::Take(int row, const std::string& got) {
  const auto gotWords = Words(got);
  std::unique_lock lock(mutex_);
  if (row < -1 || row >= static_cast<int>(kDeviceTableRows)) {
    Differs(endLine_, "the end of the recording", got);
  }
  Row& r = rows_[static_cast<std::size_t>(row + 1)];
  std::size_t line = 0;
  std::vector<std::string> words;
  if (!NextEvent(r, row, true, line, words)) {
    // Names the line after the row's last event, or the end of the recording for a row without
    // any.
    Differs(r.endLine != 0 ? r.endLine : endLine_, "the end of the recording", got);
  }
  const std::string expected = Join(words, gotWords.size());
  // The size is checked as well, so that the iterator in the return below stays within the words.
  if (words.size() < gotWords.size() || expected != got) {
    Differs(line, Join(words, ComparedWords(words[0])), got);
  }
  return {words.begin() + static_cast<std::ptrdiff_t>(gotWords.size()), words.end()};
}

// For events that a recording may or may not have. It compares the kind alone and returns the
// words after it; another kind, or no event, gives nothing and leaves the row where it was.
std::optional<std::vector<std::string>> Replay::TakeIf(int row, const std::string& kind) {
  std::unique_lock lock(mutex_);
  if (row < -1 || row >= static_cast<int>(kDeviceTableRows)) return std::nullopt;
  Row& r = rows_[static_cast<std::size_t>(row + 1)];
  std::size_t line = 0;
  std::vector<std::string> words;
  if (!NextEvent(r, row, false, line, words) || words[0] != kind) return std::nullopt;
  // The look above put the cursor back, so this reads the same event and now counts it as taken.
  NextEvent(r, row, true, line, words);
  return std::vector<std::string>(words.begin() + 1, words.end());
}

// Looks at the next event of each row without taking it and reports the one with the lowest line
// number. Empty when all events were taken, so it belongs after the run's last request.
std::string Replay::Leftover() {
  std::lock_guard lock(mutex_);
  std::size_t firstLine = 0;
  std::vector<std::string> firstWords;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    std::size_t line = 0;
    std::vector<std::string> words;
    // The index less one is the row number, which makes index 0 the program's own thread.
    if (NextEvent(rows_[i], static_cast<int>(i) - 1, false, line, words) &&
        (firstLine == 0 || line < firstLine)) {
      firstLine = line;
      firstWords = std::move(words);
    }
  }
  if (firstLine == 0) return {};
  return "Replay differs at line " + std::to_string(firstLine) + ": expected " +
         CutForLine(Join(firstWords, firstWords.size())) + ", got the end of the run";
}

std::unique_ptr<HidBackend> MakeRecordingBackend(HidBackend& inner, Recorder& recorder, int row) {
  return std::make_unique<RecordingBackend>(inner, recorder, row);
}
std::unique_ptr<Sleeper> MakeRecordingSleeper(Sleeper& inner, Recorder& recorder, int row) {
  return std::make_unique<RecordedSleeper>(inner, recorder, row);
}
// The backend, and the devices it opens, refer to `replay`, which must outlive them.
std::unique_ptr<HidBackend> MakeReplayBackend(Replay& replay, int row) {
  return std::make_unique<ReplayBackend>(replay, row);
}
std::unique_ptr<Sleeper> MakeReplaySleeper(Replay& replay, int row) {
  return std::make_unique<ReplaySleeper>(replay, row);
}

}  // namespace reader_link
