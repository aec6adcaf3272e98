/*
 * Finds out where a reader is after a stopped or failed flash and words the advice for the user.
 * FindAfterStop compares the list from before the flash with a fresh one, by location where the
 * reader has one and by name otherwise. RecoveryAdvice joins that finding with the stage reached
 * and gives a ready command when the reader can be singled out, else it points to the README.
 */
#include "recovery_advice.h"

#include "brennor/isp_protocol.h"
#include "brennor/update_devices.h"
#include "reader_link/product_string.h"

namespace brennor_cli {

namespace {

// A count, not a yes or no: callers need to know whether a name fits exactly one row and whether
// more rows carry it than before.
int RowsNamed(const reader_link::DeviceTable& table, std::uint8_t kind, std::string_view name) {
  int n = 0;
  for (int i = 0; i < table.count; ++i) {
    const auto& row = table.rows[static_cast<std::size_t>(i)];
    if (row.kind == kind && row.productName == name) ++n;
  }
  return n;
}

}  // namespace

ReaderAfterStop FindAfterStop(const reader_link::DeviceTable& before, int chosenRow,
                              const reader_link::DeviceTable& now, brennor::DownloadStage stage) {
  ReaderAfterStop found;
  // A row outside the old list, such as -1, returns the default result, without even a location.
  if (chosenRow < 0 || chosenRow >= before.count) return found;
  const auto& chosen = before.rows[static_cast<std::size_t>(chosenRow)];
  const std::string isp(brennor::kIspProductName);
  const auto shownAs = [&found](const reader_link::ReaderEntry& row, ShownAfterStop shown) {
    found.shown = shown;
    found.listedName = reader_link::ShownReaderName(row.kind, row.productName);
  };
  found.location = chosen.location;
  if (!chosen.location.empty()) {
    // The reader keeps its location in boot mode: what is listed there is the reader itself.
    for (int i = 0; i < now.count; ++i) {
      const auto& row = now.rows[static_cast<std::size_t>(i)];
      if (row.location != chosen.location) continue;
      if (row.kind == reader_link::kKindHid && row.productName == isp) {
        shownAs(row, ShownAfterStop::kBootMode);
        return found;
      }
      // No return here, unlike above: a boot mode row at the same location further down the list
      // still takes precedence.
      if (row.kind == chosen.kind && row.productName == chosen.productName) {
        shownAs(row, ShownAfterStop::kNormal);
      }
    }
    return found;
  }
  // Without a location only a name tells: "HID ISP" once the reader is known to have switched
  // (or a new one appeared, or it was one already), else its own name while it may not have.
  const int ispNow = RowsNamed(now, reader_link::kKindHid, isp);
  // The stage alone can lag behind the reader. One "HID ISP" row before and two now count as
  // switched even if the stop came during the search.
  const bool switched = stage == brennor::DownloadStage::kErase ||
                        stage == brennor::DownloadStage::kDownload ||
                        ispNow > RowsNamed(before, reader_link::kKindHid, isp) ||
                        (chosen.kind == reader_link::kKindHid && chosen.productName == isp);
  const int ownNow = RowsNamed(now, chosen.kind, chosen.productName);
  reader_link::ReaderEntry listed = chosen;
  // If the reader switched but no "HID ISP" row is listed, neither branch runs, even when its old
  // name is still there: that row must be another reader.
  if (switched && ispNow > 0) {
    listed = {reader_link::kKindHid, isp, {}, 0, 0, {}};
    found.nameOnOneRow = ispNow == 1;
    shownAs(listed, ShownAfterStop::kBootMode);
  } else if (!switched && ownNow > 0) {
    found.nameOnOneRow = ownNow == 1;
    shownAs(listed, ShownAfterStop::kNormal);
  }
  return found;
}

std::string RecoveryAdvice(brennor::DownloadStage stage, const ReaderAfterStop& reader,
                           std::string_view imagePath,
                           const std::vector<std::string>& readersArgs) {
  const std::string flash = " flash " + ShellQuote(imagePath);
  std::string program = "brennor-cli";
  // Each argument is quoted by itself, so the printed command can be pasted into a shell.
  for (const std::string& arg : readersArgs) program += ' ' + ShellQuote(arg);
  const std::string readme =
      "see \"A download was interrupted\" under Troubleshooting in the README";
  const std::string at = reader.location.empty() ? "" : " at " + reader.location;
  // The command that chooses this reader again, or why there is none.
  std::string again;
  if (!reader.location.empty()) {
    again = program + " --reader-port " + ShellQuote(reader.location) + flash;
  } else if (reader.nameOnOneRow) {
    again = program + " --reader " + ShellQuote(reader.listedName) + flash;
  }
  // For a reader at usb-1 the lead is followed by: brennor-cli --reader-port usb-1 flash
  // reader.cvok. A name is used only without a location and when it fits one row.
  const auto command = [&](std::string_view lead) {
    if (!again.empty()) return std::string(lead) + again;
    return "; more than one row is listed as \"" + reader.listedName +
           "\" and it has no location to tell them apart: " + readme;
  };
  if (reader.shown == ShownAfterStop::kBootMode) {
    return "the reader is left in boot mode, listed as \"HID ISP\"" + at +
           command("; write the image again with: ");
  }
  std::string where;
  switch (stage) {
    case brennor::DownloadStage::kSwitch:
      where =
          "stopped before the reader answered the switch into boot mode, so it may still be "
          "in normal mode";
      break;
    case brennor::DownloadStage::kSearch:
      where =
          "stopped while looking for the reader in boot mode; it never appeared as \"HID "
          "ISP\" and may still be in normal mode";
      break;
    // This case and the next return at once, whatever name is listed, because past the switch the
    // reader cannot be described as being in normal mode.
    case brennor::DownloadStage::kErase:
      return "stopped before the erase: the reader is left in boot mode" + at +
             " with its firmware whole, but is not listed as \"HID ISP\"; " + readme;
    case brennor::DownloadStage::kDownload:
      return "the reader is left in boot mode" + at +
             ", half-written, but is not listed as \"HID ISP\"; " + readme;
  }
  if (reader.shown == ShownAfterStop::kNormal) {
    return where + "; it is listed under its own name" + at +
           command(": start the flash again with: ");
  }
  if (reader.location.empty()) return where + ", but it is not listed now; " + readme;
  return where + ", but nothing is listed at " + reader.location + " now; " + readme;
}

}  // namespace brennor_cli
