#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>

#include "reader_link/device_table.h"
#include "reader_link/recording.h"
#include "reader_link/shown_text.h"
#include "recording_format.h"

namespace reader_link {

using namespace recording_format;

namespace {

class TextSource final : public Replay::Source {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t count) override {
    if (offset >= text_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, text_.size() - offset);
    std::memcpy(into, text_.data() + offset, n);
    return n;
  }

 private:
  std::string text_;
};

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
      if (n > room) tooLong = true;
      text.append(start, std::min(n, room));
      at += n;
      if (feed != nullptr) {
        ++at;
        break;
      }
    }
    if (!any) return false;
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return true;
  }
};

struct Replay::Row {
  std::uint64_t firstOffset = 0;  // where the row's first event line starts
  std::size_t firstLine = 0;      // its number; 0: the row has no events
  std::size_t events = 0;
  std::size_t taken = 0;
  std::size_t endLine = 0;         // the line after the row's last event
  std::unique_ptr<Cursor> cursor;  // made when the replay first asks for the row
  std::string text;                // the row's line read last
};

Replay::Replay() : rows_(kDeviceTableRows + 1) {}
Replay::~Replay() = default;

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
    if (tooLong && head != "output" && head != "output-part") {
      return fail(number,
                  "a line longer than " + std::to_string(kMaxRecordingLineBytes) + " bytes");
    }
    if (head == "program") {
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
  endLine_ = cursor.line + 1;
  return true;
}

bool Replay::NextEvent(Row& row, int rowNumber, bool advance, std::size_t& line,
                       std::string_view& event) {
  if (row.taken >= row.events) return false;
  if (!row.cursor) {
    row.cursor = std::make_unique<Cursor>();
    row.cursor->MoveTo(row.firstOffset, row.firstLine - 1);
  }
  Cursor& cursor = *row.cursor;
  const std::uint64_t startOffset = cursor.Offset();
  const std::size_t startLine = cursor.line;
  std::string& text = row.text;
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
    // Only the row word is looked at here: every line was checked whole when the file was
    // opened, and the devices check the answers they take from it.
    const std::size_t first = text.find(' ');
    const std::size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
    const auto rowOfLine =
        second == std::string::npos
            ? std::nullopt
            : RowOfWord(std::string_view(text).substr(first + 1, second - first - 1));
    if (tooLong || !rowOfLine) {
      Stop("Recording unreadable at line " + std::to_string(cursor.line) +
               ": the file changed while it was replayed",
           kExitRecordingUnreadable);
    }
    if (*rowOfLine != rowNumber) continue;
    line = cursor.line;
    event = std::string_view(text).substr(second + 1);
    break;
  }
  if (advance) {
    ++row.taken;
  } else {
    cursor.MoveTo(startOffset, startLine);
  }
  return true;
}

void Replay::SetStop(ReplayStop stop) {
  std::lock_guard lock(mutex_);
  stop_ = std::move(stop);
}

void Replay::Stop(const std::string& message, int exitCode) {
  if (stop_) stop_(message, exitCode);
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

std::vector<std::string> Replay::Take(int row, const std::string& got) {
  std::unique_lock lock(mutex_);
  if (row < -1 || row >= static_cast<int>(kDeviceTableRows)) {
    Differs(endLine_, "the end of the recording", got);
  }
  Row& r = rows_[static_cast<std::size_t>(row + 1)];
  std::size_t line = 0;
  std::string_view event;
  if (!NextEvent(r, row, true, line, event)) {
    Differs(r.endLine != 0 ? r.endLine : endLine_, "the end of the recording", got);
  }
  // The event starts with the words the program asked for, whole; the rest is the answer.
  if (!event.starts_with(got) || (event.size() > got.size() && event[got.size()] != ' ')) {
    const auto words = Words(event);
    Differs(line, Join(words, ComparedWords(words[0])), got);
  }
  if (event.size() <= got.size()) return {};
  return Words(event.substr(got.size() + 1));
}

std::optional<std::vector<std::string>> Replay::TakeIf(int row, const std::string& kind) {
  std::unique_lock lock(mutex_);
  if (row < -1 || row >= static_cast<int>(kDeviceTableRows)) return std::nullopt;
  Row& r = rows_[static_cast<std::size_t>(row + 1)];
  std::size_t line = 0;
  std::string_view event;
  if (!NextEvent(r, row, false, line, event)) return std::nullopt;
  // The peeked event's text is overwritten by the next read: take its words first.
  auto words = Words(event);
  if (words.empty() || words[0] != kind) return std::nullopt;
  NextEvent(r, row, true, line, event);
  return std::vector<std::string>(words.begin() + 1, words.end());
}

std::string Replay::Leftover() {
  std::lock_guard lock(mutex_);
  std::size_t firstLine = 0;
  std::vector<std::string> firstWords;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    std::size_t line = 0;
    std::string_view event;
    if (NextEvent(rows_[i], static_cast<int>(i) - 1, false, line, event) &&
        (firstLine == 0 || line < firstLine)) {
      firstLine = line;
      firstWords = Words(event);
    }
  }
  if (firstLine == 0) return {};
  return "Replay differs at line " + std::to_string(firstLine) + ": expected " +
         CutForLine(Join(firstWords, firstWords.size())) + ", got the end of the run";
}

}  // namespace reader_link
