#include "brennor/isp_protocol.h"

#include <algorithm>

#include "brennor/firmware_image.h"
#include "reader_link/reader_frame.h"

namespace brennor {

using reader_link::Report;

std::optional<Report> BuildIspFrame(std::uint8_t command, std::span<const std::uint8_t> data,
                                    std::uint32_t offset) {
  if (data.size() > kMaxIspData) return std::nullopt;
  Report frame{};
  frame[1] = 0xAA;
  frame[2] = 0xBB;
  frame[4] = command;
  std::size_t n = 3;
  if (command == isp::kWrite) {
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

bool IspExchange(reader_link::HidDevice& device, std::uint8_t command,
                 std::span<const std::uint8_t> data, std::uint32_t offset) {
  const auto frame = BuildIspFrame(command, data, offset);
  if (!frame) return false;
  Report response{};
  if (!reader_link::ExchangeFrame(device, *frame, response)) return false;
  return response[5] == 0x00;
}

DownloadOutcome RunDownload(reader_link::HidDevice& device, std::span<const std::uint8_t> image,
                            reader_link::Sleeper& sleeper, DownloadObserver& observer) {
  const auto end = [&observer](DownloadEnd how) {
    const std::string_view message = how == DownloadEnd::kWritten        ? kMsgDownloadOk
                                     : how == DownloadEnd::kEraseRefused ? kMsgEraseFailed
                                                                         : kMsgDownloadAborted;
    observer.OnStatus(message);
    DownloadOutcome outcome;
    outcome.ok = how == DownloadEnd::kWritten;
    outcome.message = std::string(message);
    outcome.end = how;
    return outcome;
  };
  // No load gives more than the image buffer holds; refusing more keeps the offsets in range.
  if (image.size() > kImageBufferSize) return end(DownloadEnd::kLeftInBootMode);
  const auto length = static_cast<std::uint32_t>(image.size());
  // The 1 ms pauses between blocks must not stretch to the system's default timer tick.
  const reader_link::FineTimerScope fineTimer;

  observer.OnStage(DownloadStage::kErase);
  observer.OnStatus(kMsgReadFile);
  observer.OnProgressRange(length / kIspBlockSize);
  sleeper.SleepMs(kWaitAfterProgressSetupMs);
  observer.OnProgressPosition(0);

  observer.OnStatus(kMsgErasing);
  sleeper.SleepMs(kWaitBeforeEraseMs);
  if (observer.StopRequested()) return end(DownloadEnd::kLeftInBootMode);
  // A refused erase is sent once more at once.
  if (!IspExchange(device, isp::kErase) && !IspExchange(device, isp::kErase)) {
    return end(DownloadEnd::kEraseRefused);
  }

  observer.OnStage(DownloadStage::kDownload);
  observer.OnStatus(kMsgDownloading);
  std::uint32_t offset = 0;
  std::uint32_t block = 1;
  // Even an empty image sends one (empty) write, as the sequence always writes at least once.
  do {
    const std::uint32_t blockLength =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(kIspBlockSize), length - offset);
    if (observer.StopRequested() ||
        !IspExchange(device, isp::kWrite, image.subspan(offset, blockLength), offset)) {
      return end(DownloadEnd::kLeftInBootMode);
    }
    offset += static_cast<std::uint32_t>(kIspBlockSize);
    observer.OnProgressPosition(block);
    sleeper.SleepMs(kWaitBetweenBlocksMs);
    ++block;
  } while (offset < length);

  // The finish answer is not judged: the flash is written by now.
  IspExchange(device, isp::kFinish);
  observer.OnProgressPosition(block);
  return end(DownloadEnd::kWritten);
}

}  // namespace brennor
