#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "reader_link/hid.h"
#include "reader_link/outcome.h"
#include "reader_link/report.h"
#include "reader_link/sleeper.h"

namespace brennor {

namespace isp {
inline constexpr std::uint8_t kErase = 0x31;
inline constexpr std::uint8_t kWrite = 0x32;
inline constexpr std::uint8_t kFinish = 0x33;
}  // namespace isp

// The check byte must land at report byte 64 or before.
inline constexpr std::size_t kMaxIspData = 54;
inline constexpr std::size_t kIspBlockSize = 32;

inline constexpr std::string_view kMsgReadFile = "Read file!";
inline constexpr std::string_view kMsgErasing = "Erasing chip flash!";
inline constexpr std::string_view kMsgEraseFailed = "Erase chip flash failed!";
inline constexpr std::string_view kMsgDownloading = "Downloading ... ...";
inline constexpr std::string_view kMsgDownloadOk = "Download successful!";
inline constexpr std::string_view kMsgDownloadAborted = "Download aborted!";

// Waits of the download sequence, in milliseconds.
inline constexpr std::uint32_t kWaitAfterProgressSetupMs = 300;
inline constexpr std::uint32_t kWaitBeforeEraseMs = 2000;
inline constexpr std::uint32_t kWaitBetweenBlocksMs = 1;

// The ISP frame: 00 AA BB N cmd ..., check byte at 3 + N. Data and offset count for the write
// command only. nullopt when the data exceeds kMaxIspData.
std::optional<reader_link::Report> BuildIspFrame(std::uint8_t command,
                                                 std::span<const std::uint8_t> data = {},
                                                 std::uint32_t offset = 0);

// One ISP frame out, one response in; success when both calls work and response byte 5 is 0.
// Fails as bad input (no frame holds the data), device I/O, or refused (byte 5 not 0).
reader_link::Outcome IspExchange(reader_link::HidDevice& device, std::uint8_t command,
                                 std::span<const std::uint8_t> data = {}, std::uint32_t offset = 0);

// Where a flash is; each stage begins just before its first status.
enum class DownloadStage {
  kSwitch,    // no status yet: the switch into boot mode may not have been answered
  kSearch,    // "Check ISP ... ...": looking for the reader in boot mode
  kErase,     // "Read file!", "Erasing chip flash!": in boot mode, nothing erased yet
  kDownload,  // "Downloading ... ...": erased and partly written
};

// How a download reports. Calls come from the thread that runs the download; they must
// return quickly (one position per 32-byte block).
class DownloadObserver {
 public:
  virtual ~DownloadObserver() = default;
  // A new stage begins; its status follows.
  virtual void OnStage(DownloadStage /*stage*/) {}
  virtual void OnStatus(std::string_view message) = 0;
  // The bar runs from 0 to `maximum` (image length / 32, up to 131,072).
  virtual void OnProgressRange(std::uint32_t maximum) = 0;
  // Block number after each write, then blocks + 1 after the finish command: positions can
  // pass the maximum (a partial last block, the finish step); show them as a full bar.
  virtual void OnProgressPosition(std::uint32_t position) = 0;
  // Polled between blocks and between search attempts: true ends the download early with
  // "Download aborted!" (or the search with "Open device failure!"), sending nothing more.
  virtual bool StopRequested() { return false; }
};

// How a download ended, for what the caller does next; the message says it to the user.
enum class DownloadEnd {
  kWritten,         // "Download successful!"
  kNotFound,        // "Open device failure!": the reader never showed up in boot mode
  kEraseRefused,    // "Erase chip flash failed!"
  kLeftInBootMode,  // "Download aborted!": stopped or cut off; the reader waits in boot mode
};

struct DownloadOutcome : reader_link::Outcome {
  DownloadEnd end = DownloadEnd::kLeftInBootMode;
};

// Erase, write every block, finish, on an open ISP device. Reports every status through the
// observer and returns the final one: kMsgDownloadOk, kMsgDownloadAborted or kMsgEraseFailed.
// The caller closes the device afterwards.
DownloadOutcome RunDownload(reader_link::HidDevice& device, std::span<const std::uint8_t> image,
                            reader_link::Sleeper& sleeper, DownloadObserver& observer);

}  // namespace brennor
