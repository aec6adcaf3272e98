/*
 * Picks the history file for a run and builds the row that tells what one action did to one
 * reader. The ActionRow constructor fills in what is known at the start, and Finish adds how the
 * action ended before Write passes the row on. The start reading kept in the object has to come
 * from the same steady clock that Finish reads.
 */
#include "history/action_row.h"

#include "history/platform.h"
#include "reader_link/native_text.h"
#include "reader_link/sha256.h"

namespace history {

std::filesystem::path RecordingPath(const RecordingChoice& choice) {
  // A replay changes no reader at all: it records nothing, even with --history.
  if (choice.noHistory || choice.replayed) return {};
  if (!choice.historyPath.empty()) return reader_link::NativePath(choice.historyPath);
  // A simulated run changed no real reader: the user's history stays about real readers.
  if (choice.simulated) return {};
  return DefaultHistoryPath();
}

// Looks at historyPath alone: --no-history and a replay stop the recording, not the reading.
std::filesystem::path ReadingPath(const RecordingChoice& choice) {
  if (!choice.historyPath.empty()) return reader_link::NativePath(choice.historyPath);
  return DefaultHistoryPath();
}

void DescribeReader(Row& row, const reader_link::DeviceTable& table,
                    const reader_link::ReaderChoice& choice, std::string_view askedLocation) {
  // The typed text goes in first and a listed reader then replaces it; the ids and serial number
  // are emptied so that a row described before keeps nothing of its earlier reader.
  row.readerName = choice.boxText;
  row.readerLocation = std::string(askedLocation);
  row.vendorId.reset();
  row.productId.reset();
  row.serialNumber.clear();
  if (choice.selectedIndex >= 0 && choice.selectedIndex < table.count) {
    const auto& entry = table.rows[static_cast<std::size_t>(choice.selectedIndex)];
    row.readerName = entry.productName;
    row.readerLocation = entry.location;
    if (entry.kind == reader_link::kKindHid) {
      row.vendorId = entry.vendorId;
      row.productId = entry.productId;
      row.serialNumber = entry.serialNumber;
    }
  }
}

void DescribeImage(Row& row, std::span<const std::uint8_t> image, std::string signatureState) {
  row.imageSize = image.size();
  row.imageSha256 = reader_link::Sha256Hex(image);
  row.signatureState = std::move(signatureState);
}

ActionRow::ActionRow(std::string_view program, Action action, const reader_link::DeviceTable& table,
                     const reader_link::ReaderChoice& choice, std::string_view askedLocation,
                     RowClock clock)
    : clock_(std::move(clock)) {
  row_.time = clock_.utcNow();
  startedMs_ = clock_.steadyMs();
  // Without a space find gives npos: substr then takes the whole text as the program, and the
  // version stays empty.
  const auto space = program.find(' ');
  row_.program = std::string(program.substr(0, space));
  if (space != std::string_view::npos) row_.version = std::string(program.substr(space + 1));
  row_.action = action;
  DescribeReader(row_, table, choice, askedLocation);
}

const Row& ActionRow::Finish(const reader_link::Outcome& outcome) {
  row_.ok = outcome.ok;
  row_.failureKind = outcome.ok ? "" : std::string(reader_link::FailureKindName(outcome.kind));
  row_.message = outcome.message;
  // Steady readings of 1000 at the start and 1250 here give 250, even if the system time was set
  // in between.
  row_.durationMs = clock_.steadyMs() - startedMs_;
  return row_;
}

void ActionRow::Write(Writer& writer, const reader_link::Outcome& outcome) {
  writer.Write(Finish(outcome));
}

}  // namespace history
