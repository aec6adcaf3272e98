/*
 * Frames the boot mode's commands and runs one whole flash with them: erase, the image block by
 * block, finish. RunDownload sends each command through IspExchange, which has BuildIspFrame wrap
 * it and turns the answer into an Outcome. The observer gets the stages, status texts and progress
 * as the run goes on and is asked at set points whether to stop. How the run ended is returned
 * beside the Outcome, so a caller can tell a refused erase from an unfinished download.
 */
#include "brennor/isp_protocol.h"

#include <algorithm>

#include "brennor/firmware_image.h"
#include "reader_link/reader_frame.h"

namespace brennor {

using reader_link::Report;

// Bytes 1 and 2 are a fixed marker and byte 3 holds n, the number of bytes the check byte covers,
// counted from byte 3 itself. Data and offset enter the frame for kWrite alone.
std::optional<Report> BuildIspFrame(std::uint8_t command, std::span<const std::uint8_t> data,
                                    std::uint32_t offset) {
  if (data.size() > kMaxIspData) return std::nullopt;
  Report frame{};
  frame[1] = 0xAA;
  frame[2] = 0xBB;
  frame[4] = command;
  // Length, command and 0xFF: an erase is 03 31 FF, and its check byte CD lands in frame[6].
  std::size_t n = 3;
  if (command == isp::kWrite) {
    // Seven bytes come before the data: length, command, data count and the four offset bytes,
    // high byte first. A 32-byte block gives n = 39 and its check byte goes to frame[42].
    n = data.size() + 7;
    frame[5] = static_cast<std::uint8_t>(data.size());
    frame[6] = static_cast<std::uint8_t>(offset >> 24);
    frame[7] = static_cast<std::uint8_t>(offset >> 16);
    frame[8] = static_cast<std::uint8_t>(offset >> 8);
    frame[9] = static_cast<std::uint8_t>(offset);
    std::copy(data.begin(), data.end(), frame.begin() + 10);
  } else {
    frame[5] = 0xFF;
  }
  frame[3] = static_cast<std::uint8_t>(n);
  frame[3 + n] = reader_link::XorCheckByte(frame.data() + 3, n);
  return frame;
}

// A block too long for a frame fails before the device is used. After a completed exchange byte 5
// of the answer decides, zero meaning accepted.
reader_link::Outcome IspExchange(reader_link::HidDevice& device, std::uint8_t command,
                                 std::span<const std::uint8_t> data, std::uint32_t offset) {
  using reader_link::FailureKind;
  using reader_link::Outcome;
  const auto frame = BuildIspFrame(command, data, offset);
  if (!frame) return Outcome::Failure(FailureKind::kBadInput, "The block does not fit a frame");
  Report response{};
  if (Outcome exchanged = reader_link::ExchangeFrame(device, *frame, response); !exchanged) {
    return exchanged;
  }
  if (response[5] != 0x00) {
    return Outcome::Failure(FailureKind::kReaderRefused, "The boot mode refused the command");
  }
  return Outcome::Success({});
}

DownloadOutcome RunDownload(reader_link::HidDevice& device, std::span<const std::uint8_t> image,
                            reader_link::Sleeper& sleeper, DownloadObserver& observer) {
  const auto end = [&observer](DownloadEnd how, reader_link::FailureKind kind,
                               std::string reason = {}) {
    const std::string_view message = how == DownloadEnd::kWritten        ? kMsgDownloadOk
                                     : how == DownloadEnd::kEraseRefused ? kMsgEraseFailed
                                                                         : kMsgDownloadAborted;
    observer.OnStatus(message);
    return DownloadOutcome{how == DownloadEnd::kWritten
                               ? reader_link::Outcome::Success(message)
                               : reader_link::Outcome::Failure(kind, message, std::move(reason)),
                           how};
  };
  using reader_link::FailureKind;
  // No load gives more than the image buffer holds; refusing more keeps the offsets in range.
  if (image.size() > kImageBufferSize) {
    return end(DownloadEnd::kLeftInBootMode, FailureKind::kBadInput);
  }
  const auto length = static_cast<std::uint32_t>(image.size());
  // The 1 ms pauses between blocks must not stretch to the system's default timer tick.
  const reader_link::FineTimerScope fineTimer;

  observer.OnStage(DownloadStage::kErase);
  observer.OnStatus(kMsgReadFile);
  // Rounded down: 100 bytes give a range of 3, though four blocks follow.
  observer.OnProgressRange(length / kIspBlockSize);
  sleeper.SleepMs(kWaitAfterProgressSetupMs);
  observer.OnProgressPosition(0);

  observer.OnStatus(kMsgErasing);
  sleeper.SleepMs(kWaitBeforeEraseMs);
  if (observer.StopRequested()) return end(DownloadEnd::kLeftInBootMode, FailureKind::kInterrupted);
  // A refused erase is sent once more at once.
  reader_link::Outcome erased = IspExchange(device, isp::kErase);
  if (!erased) erased = IspExchange(device, isp::kErase);
  if (!erased) return end(DownloadEnd::kEraseRefused, erased.kind, erased.reason);

  observer.OnStage(DownloadStage::kDownload);
  observer.OnStatus(kMsgDownloading);
  std::uint32_t offset = 0;
  std::uint32_t block = 1;
  // Even an empty image sends one (empty) write, as the sequence always writes at least once.
  do {
    // The last block takes what is left: 100 bytes go as 32, 32, 32 and 4.
    const std::uint32_t blockLength =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(kIspBlockSize), length - offset);
    if (observer.StopRequested()) {
      return end(DownloadEnd::kLeftInBootMode, FailureKind::kInterrupted);
    }
    const reader_link::Outcome written =
        IspExchange(device, isp::kWrite, image.subspan(offset, blockLength), offset);
    if (!written) return end(DownloadEnd::kLeftInBootMode, written.kind, written.reason);
    // A whole step even after a short block, so 100 bytes end the loop at offset 128.
    offset += static_cast<std::uint32_t>(kIspBlockSize);
    observer.OnProgressPosition(block);
    sleeper.SleepMs(kWaitBetweenBlocksMs);
    ++block;
  } while (offset < length);

  // The finish answer is not judged: the flash is written by now.
  IspExchange(device, isp::kFinish);
  observer.OnProgressPosition(block);
  return end(DownloadEnd::kWritten, FailureKind::kNone);
}

}  // namespace brennor
