#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "history/row.h"
#include "history/writer.h"
#include "reader_link/device_table.h"
#include "reader_link/outcome.h"

namespace history {

// How a run chose to record, from its command line (a CLI's or a window's).
struct RecordingChoice {
  std::string historyPath;  // --history FILE; empty: none named
  bool noHistory = false;   // --no-history
  bool simulated = false;   // --simulate
  bool replayed = false;    // --replay
};

// The history a run records into: none with --no-history or for a replay, the file --history
// names, none for a simulated run without it, otherwise the user's own (empty where the
// system names no place for it).
std::filesystem::path RecordingPath(const RecordingChoice& choice);

// The history a run reads (the history command, the windows' History dialog): the file
// --history names, otherwise the user's own, simulated or not.
std::filesystem::path ReadingPath(const RecordingChoice& choice);

// The clocks a row reads: the system's time when the action began, and a steady clock for how
// long it took. Tests pass fixed ones.
struct RowClock {
  std::function<std::string()> utcNow = UtcNow;
  std::function<std::int64_t()> steadyMs = SteadyMilliseconds;
};

// Puts the reader into the row as the table lists it: its name, location and (a HID reader's)
// vendor and product ids. When the choice names no listed reader, the text typed stands for
// its name and `askedLocation` (--reader-port) for its location.
void DescribeReader(Row& row, const reader_link::DeviceTable& table,
                    const reader_link::ReaderChoice& choice, std::string_view askedLocation = {});

// What a flash writes: the image's size and SHA-256, and its signature state ("none", or
// "good, signed by NAME").
void DescribeImage(Row& row, std::span<const std::uint8_t> image, std::string signatureState);

// One action on one reader while it runs: the reader as the table lists it, the time it began.
class ActionRow {
 public:
  // `program` is "tavrix-cli 1.8.0": the name and the version apart in the row. When the
  // choice names no listed reader, the location asked for (--reader-port) stands in the row.
  ActionRow(std::string_view program, Action action, const reader_link::DeviceTable& table,
            const reader_link::ReaderChoice& choice, std::string_view askedLocation = {},
            RowClock clock = {});
  Row& row() { return row_; }
  const Row& row() const { return row_; }
  // Ends the row with the outcome and the time taken.
  const Row& Finish(const reader_link::Outcome& outcome);
  // Finish, then hand the row to the writer.
  void Write(Writer& writer, const reader_link::Outcome& outcome);

 private:
  Row row_;
  RowClock clock_;
  std::int64_t startedMs_ = 0;
};

}  // namespace history
