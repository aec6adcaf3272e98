#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader_link/hid.h"
#include "reader_link/regular_file.h"
#include "reader_link/sleeper.h"

namespace reader_link {

// A run's traffic across the device boundary as text, one event a line (the README describes
// the format). Events carry the row of the thread that made them: "-" (-1) for the program's
// own thread, the reader's row as --reader-index counts it for a thread of a run over every
// reader. Each row's
// events are written together, in row order, so a run over several readers at once gives the
// same file however its threads interleave; a replay matches each row's events in order.

inline constexpr std::string_view kRecordingHeader = "tavrix-brennor-recording 1";
// The exit code of a replay that met something other than what was recorded.
inline constexpr int kExitReplayDiffers = 3;

// Texts go into a line as one blank-free word: bytes outside '!'..'~' and the backslash as
// \xHH, an empty text as "-" (and the text "-" as \x2D). Product strings keep their UTF-16
// units: a unit outside '!'..'~' or a backslash as \uHHHH. Hex digits, here and in reports,
// are upper case only: each value has one spelling, so a replay may compare words as text (a
// recording with lower-case digits is refused when it is opened, at its line).
std::string EscapeBytes(std::string_view bytes);
std::optional<std::string> UnescapeBytes(std::string_view word);
// A line of output keeps its blanks; everything else is escaped as for a word.
std::string EscapeLine(std::string_view bytes);
std::string EscapeUnits(const std::u16string& units);
std::optional<std::u16string> UnescapeUnits(std::string_view word);

// Collects the events of one run; every member may be called from several threads at once.
class Recorder {
 public:
  // `program` is the name and version as `--version` prints them, `args` the command line after the
  // program's name.
  Recorder(std::string program, std::vector<std::string> args);
  void Event(int row, std::string text);
  // Bytes the program wrote to its standard output.
  void Output(std::string_view bytes);
  // The whole file: header, events by row, the output and the exit code.
  std::string Text(int exitCode) const;

 private:
  struct Entry {
    int row;
    double seconds;
    std::string text;
  };
  std::string program_;
  std::vector<std::string> args_;
  std::chrono::steady_clock::time_point start_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::string output_;
};

// How a replay ends early: at a difference (kExitReplayDiffers) or at a line it cannot read
// (kExitRecordingUnreadable), with the line said on standard error.
using ReplayStop = std::function<void(const std::string& message, int exitCode)>;
// The exit code of a recording that is no recording, or has a line that cannot be read.
inline constexpr int kExitRecordingUnreadable = 2;
// The longest line a recording may hold; far above any event a program writes. The fuzz build
// lowers it to where its inputs reach it.
#ifdef TB_FUZZ_LIMITS
inline constexpr std::size_t kMaxRecordingLineBytes = 4096;
#else
inline constexpr std::size_t kMaxRecordingLineBytes = 1 << 20;
#endif

// A recording read back as the run goes, handing each row its events in order. Opening it
// reads the whole file once, line by line, and refuses any line that is not what the format
// allows; the replay then reads each row's events from the file again when the run asks for
// them, so memory stays the same whatever the recording's length.
class Replay {
 public:
  // Where a recording's bytes come from.
  class Source {
   public:
    virtual ~Source() = default;
    // Up to `count` bytes from `offset` into `into`; fewer at the end, 0 past it.
    virtual std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t count) = 0;
  };

  // Null and `error` set ("line N: why") when the recording cannot be read.
  static std::unique_ptr<Replay> Open(std::unique_ptr<Source> source, std::string* error);
  static std::unique_ptr<Replay> Open(FileHandle file, std::string* error);
  // The same over text in memory (tests, fuzzing).
  static std::unique_ptr<Replay> Parse(std::string_view text, std::string* error);
  ~Replay();

  // The next event of `row` must start with the words of `got`; returns its remaining words.
  // Anything else ends the run through the stop action with "Replay differs at line N:
  // expected ..., got ..." and exit code 3.
  std::vector<std::string> Take(int row, const std::string& got);
  // The next event of `row` when it is of kind `kind` (its remaining words), taken; nullopt,
  // taking nothing, when the row's next event is another or there is none: for an event that
  // recordings made before it existed do not hold.
  std::optional<std::vector<std::string>> TakeIf(int row, const std::string& kind);
  // At the run's end: an event left over in any row is a difference; returns its message, or
  // empty when every event was met.
  std::string Leftover();
  // Called first at a difference or an unreadable line (to say so where the run's output
  // goes, or to end a test's replay by throwing); when it returns, the message goes to
  // standard error and the program exits at once with the code (other threads of a run over
  // every reader may still be talking to their readers).
  void SetStop(ReplayStop stop);

  const std::string& program() const { return program_; }
  const std::vector<std::string>& args() const { return args_; }

 private:
  struct Cursor;
  struct Row;
  Replay();
  [[noreturn]] void Stop(const std::string& message, int exitCode);
  [[noreturn]] void Differs(std::size_t line, std::string_view expected, std::string_view got);
  bool Scan(std::string* error);
  // The row's next event (its words from the kind on, valid until the row's next read), read
  // from the file; false when the row has none left.
  bool NextEvent(Row& row, int rowNumber, bool advance, std::size_t& line, std::string_view& event);

  std::unique_ptr<Source> source_;
  std::string program_;
  std::vector<std::string> args_;
  std::mutex mutex_;
  std::vector<Row> rows_;  // the program's own thread first, then rows 0 ... 15
  std::size_t endLine_ = 0;
  ReplayStop stop_;
};

// Decorators: the recording ones pass every call on and note it; the replaying ones answer
// from the recording and stop the run at the first difference. Replay takes no pauses.
std::unique_ptr<HidBackend> MakeRecordingBackend(HidBackend& inner, Recorder& recorder, int row);
std::unique_ptr<Sleeper> MakeRecordingSleeper(Sleeper& inner, Recorder& recorder, int row);
std::unique_ptr<HidBackend> MakeReplayBackend(Replay& replay, int row);
std::unique_ptr<Sleeper> MakeReplaySleeper(Replay& replay, int row);

// Hex text of bytes without blanks (upper case), as the recording writes reports.
std::string HexWord(const std::uint8_t* bytes, std::size_t count);
std::optional<std::vector<std::uint8_t>> BytesOfHexWord(std::string_view word);

}  // namespace reader_link
