/*
 * Turns values into the words of a recording and back, and checks that an event line is well
 * formed. ReadEventLine splits a line with Words, tests the time and the row, and passes the
 * remaining words to IsEvent, which picks a rule by the event's kind and tries the decoders on
 * them. The word encoders write "-" for an empty value and escape blanks, so a line can be split
 * at its blanks without loss. No state is kept between calls; unreadable input comes back as an
 * empty optional, -1 or a text in `why`.
 */
#include "recording_format.h"

#include <algorithm>

#include "reader_link/device_table.h"
#include "reader_link/recording.h"
#include "reader_link/shown_text.h"

namespace reader_link {
namespace recording_format {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The range leaves out the blank, which separates words, as well as control characters and
// everything above ASCII. The backslash is left out because it starts an escape.
bool Plain(unsigned value) {
  return value >= 0x21 && value <= 0x7E && value != '\\';
}

// Upper case only, as the format is written: a replay compares words as text, so a value
// with a second spelling would pass the check at open and then differ.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Declared early because ReadEventLine calls both before the second unnamed namespace, which is
// the same one within this source file, defines them.
bool IsTime(std::string_view word);
bool IsEvent(const std::vector<std::string>& w);

}  // namespace

// A valid value is never negative, so -1 is free to mean a short word or a bad digit. Four digits,
// the most asked for here, fit any long.
long HexAt(std::string_view word, std::size_t at, std::size_t digits) {
  if (at + digits > word.size()) return -1;
  long value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int d = HexValue(word[at + i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  // No event has more words than a device line.
  words.reserve(8);
  std::size_t at = 0;
  // With `<=` a blank at the very end still yields a last, empty word, and an empty line yields
  // one empty word. Every blank therefore counts, and Join over all the words gives the same line
  // back.
  while (at <= line.size()) {
    const std::size_t blank = line.find(' ', at);
    const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
    words.emplace_back(line.substr(at, end - at));
    if (blank == std::string_view::npos) break;
    at = blank + 1;
  }
  return words;
}

std::string Join(const std::vector<std::string>& words, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && i < words.size(); ++i) {
    if (i != 0) text.push_back(' ');
    text += words[i];
  }
  return text;
}

std::string Hex4(std::uint16_t value) {
  std::string text(4, '0');
  // Fills from the last digit backwards, so small values keep their leading zeros: 0x1A2 becomes
  // "01A2".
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
    default:
      return "other";
  }
}

// The way back is not exact: each kind written as "other" returns as kCannotOpen.
FailureKind OpenFailureOfWord(std::string_view word) {
  if (word == "permission") return FailureKind::kAccessDenied;
  if (word == "notfound") return FailureKind::kNoReader;
  return FailureKind::kCannotOpen;
}

// How many words of an event the program decides (the rest is the device's answer).
std::size_t ComparedWords(std::string_view kind) {
  for (const std::string_view withArgument :
       {"out", "open", "wait", "pcsc-connect", "pcsc-transmit"}) {
    if (kind == withArgument) return 2;
  }
  return 1;
}

std::string At(const std::vector<std::string>& words, std::size_t i) {
  return i < words.size() ? words[i] : std::string();
}

// Up to 19 digits fit 64 bits. A value of 20 digits can wrap, so IsTime, which allows 20, only
// asks whether there is a value.
std::optional<std::uint64_t> Decimal(std::string_view word, std::size_t maxDigits) {
  if (word.empty() || word.size() > maxDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Here -1 is a valid row, so callers must test the optional and not the sign of the number.
std::optional<int> RowOfWord(std::string_view word) {
  if (word == "-") return -1;
  const auto value = Decimal(word, 2);
  if (!value || *value >= kDeviceTableRows) return std::nullopt;
  return static_cast<int>(*value);
}

std::string Quoted(std::string_view line) {
  return CutForLine(EscapeForTerminal(line));
}

EventLine ReadEventLine(std::string_view line) {
  EventLine e;
  auto words = Words(line);
  // At least three words means `e.words` gets at least one, which IsEvent relies on when it reads
  // the kind.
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
  e.words.assign(std::make_move_iterator(words.begin() + 2), std::make_move_iterator(words.end()));
  // Row and words are already filled in at this point, so a caller has to look at `why` before
  // using them.
  if (!IsEvent(e.words)) e.why = "not an event the format allows: " + Quoted(line);
  return e;
}

bool IsOtherLine(std::string_view line) {
  // Without a blank, find gives npos and the whole line becomes the head, so a bare "output" is
  // recognised too.
  const std::string_view head = line.substr(0, line.find(' '));
  return line.empty() || head == "program" || head == "args" || head == "output" ||
         head == "output-part" || head == "exit";
}

namespace {

// Seconds since the run started: digits, then a point and digits.
bool IsTime(std::string_view word) {
  // Decimal refuses an empty word and any point, so "12.034" passes while "5.", ".5" and "1.2.3"
  // do not.
  const std::size_t point = word.find('.');
  if (point == std::string_view::npos) return Decimal(word, 20).has_value();
  return Decimal(word.substr(0, point), 20) && Decimal(word.substr(point + 1), 20);
}

bool IsText(const std::string& word) {
  return UnescapeBytes(word).has_value();
}

// The length is tested as well because HexAt looks at the first four characters only and would
// accept a longer word.
bool IsHex4(const std::string& word) {
  return word.size() == 4 && HexAt(word, 0, 4) >= 0;
}

bool IsReport(const std::string& word) {
  // Every line of a long flash holds one: looked at in place, not decoded.
  return word.size() == 2 * kReportSize &&
         std::all_of(word.begin(), word.end(), [](char c) { return HexValue(c) >= 0; });
}

// "ok" with nothing after it, or "fail" and a reason.
bool IsResult(const std::vector<std::string>& w, std::size_t at) {
  // The exact count is tested before `w[at]` is read, which both keeps the index in range and
  // refuses extra words.
  return (w.size() == at + 1 && w[at] == "ok") ||
         (w.size() == at + 2 && w[at] == "fail" && IsText(w[at + 1]));
}

// Whether the words of an event (from its kind on) are one the format allows.
bool IsEvent(const std::vector<std::string>& w) {
  // Needs at least one word. In the rules below the count guards the indexing, so keep the test of
  // `n` ahead of the words it protects.
  const std::string& kind = w[0];
  const std::size_t n = w.size();
  if (kind == "enumerate") return n == 2 && Decimal(w[1], 9).has_value();
  if (kind == "device") {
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
    // With a wrong word count Decimal gets an empty word and refuses it, so `w[1]` is not read out
    // of range. Ten digits reach past 32 bits, hence the limit on the next line.
    const auto ms = Decimal(w.size() == 2 ? w[1] : std::string(), 10);
    return n == 2 && ms && *ms <= 0xFFFFFFFFu;
  }
  if (kind == "pcsc-establish") return IsResult(w, 1);
  if (kind == "pcsc-list") {
    // Handled first, since the third word is a reason here and a count otherwise. For "pcsc-list
    // ok 2 A B", n is 5 and the count must be 5 - 3 = 2; "pcsc-list ok 0" is a valid empty list.
    if (n == 3 && w[1] == "fail") return IsText(w[2]);
    const auto count = Decimal(n >= 3 ? w[2] : std::string(), 9);
    if (n < 3 || w[1] != "ok" || !count || *count != n - 3) return false;
    return std::all_of(w.begin() + 3, w.end(), IsText);
  }
  if (kind == "pcsc-connect") return n >= 3 && IsText(w[1]) && IsResult(w, 2);
  if (kind == "pcsc-transmit") {
    return n == 4 && BytesOfHexWord(w[1]).has_value() &&
           ((w[2] == "ok" && BytesOfHexWord(w[3]).has_value()) || (w[2] == "fail" && IsText(w[3])));
  }
  if (kind == "pcsc-disconnect") return n == 1;
  // What the image's signature was judged to be (the updater's own event).
  if (kind == "signature") return n >= 2 && n <= 3 && std::all_of(w.begin() + 1, w.end(), IsText);
  return false;
}

}  // namespace
}  // namespace recording_format

using namespace recording_format;

// "-" stands for no bytes, so a real single "-" has to be escaped to stay distinct. "a b" becomes
// "a\x20b".
std::string EscapeBytes(std::string_view bytes) {
  if (bytes.empty()) return "-";
  if (bytes == "-") return "\\x2D";
  std::string word;
  for (const char c : bytes) {
    // A negative char would give a negative index into kHexDigits after the shift.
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

// Blanks stay as they are and empty input stays empty, so the result is a line and not a word:
// UnescapeBytes refuses a blank.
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
    // HexAt also checks the length, so an escape cut off at the end of the word fails here.
    const long value = HexAt(word, i + 2, 2);
    if (value < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(value));
    // Together with the loop's own step this passes the four characters of an escape such as
    // "\x2D".
    i += 3;
  }
  return bytes;
}

// Works on single UTF-16 units, so a surrogate pair becomes two escapes and an unpaired surrogate
// survives the round trip.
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
    i += 5;
  }
  return units;
}

// With a count of 0 `bytes` is not read and may be null. The bytes 0x0A 0xFF become "0AFF".
std::string HexWord(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return "-";
  // Written in place: a long flash writes and replays one for every block.
  std::string word(count * 2, '0');
  for (std::size_t i = 0; i < count; ++i) {
    word[2 * i] = kHexDigits[bytes[i] >> 4];
    word[2 * i + 1] = kHexDigits[bytes[i] & 0xF];
  }
  return word;
}

std::optional<std::vector<std::uint8_t>> BytesOfHexWord(std::string_view word) {
  std::vector<std::uint8_t> bytes;
  // Must come before the length test, which would refuse a word of one character. The result is a
  // present but empty vector, unlike the empty optional for a bad word.
  if (word == "-") return bytes;
  if (word.empty() || word.size() % 2 != 0) return std::nullopt;
  bytes.resize(word.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexValue(word[2 * i]);
    const int low = HexValue(word[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bytes;
}

}  // namespace reader_link
