#include "reader_link/recording.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace reader_link {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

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
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kHexDigits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return text;
}

const char* OpenErrorWord(OpenError error) {
  switch (error) {
    case OpenError::kPermissionDenied:
      return "permission";
    case OpenError::kNotFound:
      return "notfound";
    case OpenError::kNone:
    case OpenError::kOther:
      break;
  }
  return "other";
}

OpenError OpenErrorOfWord(std::string_view word) {
  if (word == "permission") return OpenError::kPermissionDenied;
  if (word == "notfound") return OpenError::kNotFound;
  return OpenError::kOther;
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

// A recorded answer the replay cannot use is a difference of its own.
[[noreturn]] void Unreadable(const std::string& what) {
  std::cerr << "Replay differs: unreadable " << what << '\n';
  std::cout.flush();
  std::_Exit(kExitReplayDiffers);
}

class RecordingDevice final : public HidDevice {
 public:
  RecordingDevice(std::unique_ptr<HidDevice> inner, Recorder& recorder, int row)
      : inner_(std::move(inner)), recorder_(recorder), row_(row) {}
  bool SendOutputReport(const Report& report) override {
    const bool ok = inner_->SendOutputReport(report);
    recorder_.Event(row_, "out " + HexWord(report.data(), report.size()) +
                              (ok ? " ok" : " fail " + EscapeBytes(inner_->LastError())));
    return ok;
  }
  bool GetInputReport(Report& report) override {
    const bool ok = inner_->GetInputReport(report);
    recorder_.Event(row_, ok ? "in ok " + HexWord(report.data(), report.size())
                             : "in fail " + EscapeBytes(inner_->LastError()));
    return ok;
  }
  std::string LastError() const override { return inner_->LastError(); }

 private:
  std::unique_ptr<HidDevice> inner_;
  Recorder& recorder_;
  int row_;
};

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
  std::unique_ptr<HidDevice> Open(const std::string& path, OpenError* error) override {
    OpenError why = OpenError::kNone;
    auto device = inner_.Open(path, &why);
    if (error != nullptr) *error = why;
    recorder_.Event(row_, "open " + EscapeBytes(path) +
                              (device ? std::string(" ok")
                                      : std::string(" fail ") + OpenErrorWord(why) + ' ' +
                                            EscapeBytes(inner_.LastError())));
    if (!device) return nullptr;
    return std::make_unique<RecordingDevice>(std::move(device), recorder_, row_);
  }
  std::string LastError() const override { return inner_.LastError(); }

 private:
  HidBackend& inner_;
  Recorder& recorder_;
  int row_;
};

class RecordedSleeper final : public Sleeper {
 public:
  RecordedSleeper(Sleeper& inner, Recorder& recorder, int row)
      : inner_(inner), recorder_(recorder), row_(row) {}
  void SleepMs(std::uint32_t ms) override {
    recorder_.Event(row_, "wait " + std::to_string(ms));
    inner_.SleepMs(ms);
  }

 private:
  Sleeper& inner_;
  Recorder& recorder_;
  int row_;
};

class ReplayDevice final : public HidDevice {
 public:
  ReplayDevice(Replay& replay, int row) : replay_(replay), row_(row) {}
  bool SendOutputReport(const Report& report) override {
    const auto rest = replay_.Take(row_, "out " + HexWord(report.data(), report.size()));
    if (At(rest, 0) == "ok") return true;
    lastError_ = UnescapeBytes(At(rest, 1)).value_or(std::string());
    return false;
  }
  bool GetInputReport(Report& report) override {
    const auto rest = replay_.Take(row_, "in");
    if (At(rest, 0) != "ok") {
      lastError_ = UnescapeBytes(At(rest, 1)).value_or(std::string());
      return false;
    }
    const auto bytes = BytesOfHexWord(At(rest, 1));
    if (!bytes || bytes->size() != report.size()) Unreadable("input report " + At(rest, 1));
    std::copy(bytes->begin(), bytes->end(), report.begin());
    return true;
  }

  std::string LastError() const override { return lastError_; }

 private:
  Replay& replay_;
  int row_;
  std::string lastError_;
};

class ReplayBackend final : public HidBackend {
 public:
  ReplayBackend(Replay& replay, int row) : replay_(replay), row_(row) {}
  std::vector<HidDeviceInfo> Enumerate() override {
    const auto rest = replay_.Take(row_, "enumerate");
    const long count = std::strtol(At(rest, 0).c_str(), nullptr, 10);
    std::vector<HidDeviceInfo> devices;
    for (long i = 0; i < count; ++i) {
      const auto w = replay_.Take(row_, "device");
      HidDeviceInfo d;
      const auto path = UnescapeBytes(At(w, 0));
      const auto location = UnescapeBytes(At(w, 5));
      const auto product = UnescapeUnits(At(w, 6));
      const long ids[4] = {HexAt(At(w, 1), 0, 4), HexAt(At(w, 2), 0, 4), HexAt(At(w, 3), 0, 4),
                           HexAt(At(w, 4), 0, 4)};
      if (!path || !location || !product || w.size() != 7 ||
          std::any_of(std::begin(ids), std::end(ids), [](long v) { return v < 0; })) {
        Unreadable("device " + Join(w, w.size()));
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
  std::unique_ptr<HidDevice> Open(const std::string& path, OpenError* error) override {
    const auto rest = replay_.Take(row_, "open " + EscapeBytes(path));
    if (At(rest, 0) == "ok") {
      if (error != nullptr) *error = OpenError::kNone;
      return std::make_unique<ReplayDevice>(replay_, row_);
    }
    if (error != nullptr) *error = OpenErrorOfWord(At(rest, 1));
    lastError_ = UnescapeBytes(At(rest, 2)).value_or(std::string());
    return nullptr;
  }
  // One backend per row, so one thread each.
  std::string LastError() const override { return lastError_; }

 private:
  Replay& replay_;
  int row_;
  std::string lastError_;
};

class ReplaySleeper final : public Sleeper {
 public:
  ReplaySleeper(Replay& replay, int row) : replay_(replay), row_(row) {}
  void SleepMs(std::uint32_t ms) override { replay_.Take(row_, "wait " + std::to_string(ms)); }

 private:
  Replay& replay_;
  int row_;
};

}  // namespace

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
    const long value = HexAt(word, i + 2, 2);
    if (value < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(value));
    i += 3;
  }
  return bytes;
}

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
  if (word.empty() || word.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < word.size(); i += 2) {
    const long value = HexAt(word, i, 2);
    if (value < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

Recorder::Recorder(std::string program, std::vector<std::string> args)
    : program_(std::move(program)),
      args_(std::move(args)),
      start_(std::chrono::steady_clock::now()) {}

void Recorder::Event(int row, std::string text) {
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
  std::lock_guard lock(mutex_);
  entries_.push_back({row, since.count(), std::move(text)});
}

void Recorder::Output(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  output_.append(bytes);
}

std::string Recorder::Text(int exitCode) const {
  std::lock_guard lock(mutex_);
  std::string text(kRecordingHeader);
  text += "\nprogram " + program_ + "\nargs";
  for (const auto& arg : args_) text += ' ' + EscapeBytes(arg);
  text.push_back('\n');
  std::vector<const Entry*> ordered;
  ordered.reserve(entries_.size());
  for (const auto& e : entries_) ordered.push_back(&e);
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
    at = stop + 1;
  }
  text += "exit " + std::to_string(exitCode) + '\n';
  return text;
}

std::unique_ptr<Replay> Replay::Parse(std::string_view text, std::string* error) {
  auto replay = std::unique_ptr<Replay>(new Replay());
  const auto fail = [error](std::size_t line, const std::string& why) {
    if (error != nullptr) *error = "line " + std::to_string(line) + ": " + why;
    return nullptr;
  };
  std::size_t lineNumber = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(at, stop - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = stop + 1;
    ++lineNumber;
    if (lineNumber == 1) {
      if (line != kRecordingHeader) return fail(1, "not a recording of version 1");
      continue;
    }
    const auto words = Words(line);
    const std::string& head = words[0];
    if (head == "program") {
      replay->program_ = std::string(line.substr(std::min(line.size(), std::size_t{8})));
    } else if (head == "args") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        const auto arg = UnescapeBytes(words[i]);
        if (!arg) return fail(lineNumber, "unreadable argument " + words[i]);
        replay->args_.push_back(*arg);
      }
    } else if (head == "output" || head == "output-part" || head == "exit" || line.empty()) {
      // The run's output and exit code are for whoever compares a replay with the recording.
    } else {
      if (words.size() < 3) return fail(lineNumber, "not an event: " + std::string(line));
      char* rest = nullptr;
      const long row = words[1] == "-" ? -1 : std::strtol(words[1].c_str(), &rest, 10);
      if (words[1] != "-" && (rest == words[1].c_str() || *rest != '\0' || row < 0)) {
        return fail(lineNumber, "no row in: " + std::string(line));
      }
      Row& r = replay->RowOf(static_cast<int>(row));
      r.events.push_back({lineNumber, std::vector<std::string>(words.begin() + 2, words.end())});
      r.endLine = lineNumber + 1;
    }
  }
  if (lineNumber == 0) return fail(1, "empty file");
  replay->endLine_ = lineNumber + 1;
  return replay;
}

Replay::Row& Replay::RowOf(int row) {
  for (auto& [number, r] : rows_) {
    if (number == row) return r;
  }
  rows_.emplace_back(row, Row{});
  rows_.back().second.endLine = endLine_;
  return rows_.back().second;
}

void Replay::Differs(std::size_t line, std::string_view expected, std::string_view got) {
  std::cout.flush();
  std::cerr << "Replay differs at line " << line << ": expected " << expected << ", got " << got
            << '\n';
  std::cerr.flush();
  // Other threads of a run over every reader may still be talking to their readers.
  std::_Exit(kExitReplayDiffers);
}

std::vector<std::string> Replay::Take(int row, const std::string& got) {
  const auto gotWords = Words(got);
  std::unique_lock lock(mutex_);
  Row& r = RowOf(row);
  if (r.next >= r.events.size()) {
    Differs(r.endLine != 0 ? r.endLine : endLine_, "the end of the recording", got);
  }
  const Event& e = r.events[r.next];
  const std::string expected = Join(e.words, gotWords.size());
  if (e.words.size() < gotWords.size() || expected != got) {
    Differs(e.line, Join(e.words, ComparedWords(e.words[0])), got);
  }
  ++r.next;
  return {e.words.begin() + static_cast<std::ptrdiff_t>(gotWords.size()), e.words.end()};
}

std::string Replay::Leftover() const {
  const Event* first = nullptr;
  for (const auto& [number, r] : rows_) {
    if (r.next < r.events.size() && (first == nullptr || r.events[r.next].line < first->line)) {
      first = &r.events[r.next];
    }
  }
  if (first == nullptr) return {};
  return "Replay differs at line " + std::to_string(first->line) + ": expected " +
         Join(first->words, first->words.size()) + ", got the end of the run";
}

std::unique_ptr<HidBackend> MakeRecordingBackend(HidBackend& inner, Recorder& recorder, int row) {
  return std::make_unique<RecordingBackend>(inner, recorder, row);
}
std::unique_ptr<Sleeper> MakeRecordingSleeper(Sleeper& inner, Recorder& recorder, int row) {
  return std::make_unique<RecordedSleeper>(inner, recorder, row);
}
std::unique_ptr<HidBackend> MakeReplayBackend(Replay& replay, int row) {
  return std::make_unique<ReplayBackend>(replay, row);
}
std::unique_ptr<Sleeper> MakeReplaySleeper(Replay& replay, int row) {
  return std::make_unique<ReplaySleeper>(replay, row);
}

}  // namespace reader_link
