#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brennor/firmware_image.h"
#include "brennor/isp_protocol.h"
#include "pcsc_link/pcsc_client.h"
#include "reader_link/discovery.h"
#include "reader_link/hid.h"
#include "reader_link/outcome.h"
#include "reader_link/sleeper.h"

namespace brennor {

inline constexpr std::string_view kMsgConnectValidDevice = "Please connect a valid device!";
inline constexpr std::string_view kMsgEnterIspError = "Enter isp Error!";
inline constexpr std::string_view kMsgCheckIsp = "Check ISP ... ...";
inline constexpr std::string_view kIspProductName = "HID ISP";

// The ISP device search: one wait before the first attempt, then attempts this far apart.
inline constexpr std::uint32_t kIspSearchFirstWaitMs = 500;
inline constexpr std::uint32_t kIspSearchRetryWaitMs = 250;
inline constexpr int kIspSearchAttempts = 41;

// Rebuilds the table: PC/SC readers first (kind 1), then accepted HID readers (kind 3), at
// most 16 rows. Each call establishes a fresh PC/SC context (releasing the previous one),
// which the next EnterIsp uses. Ok with "Find device successful.", or not ok with "Not find
// any device!".
reader_link::Outcome RefreshUpdateDevices(reader_link::HidBackend& backend,
                                          pcsc_link::PcscClient& pcsc,
                                          reader_link::DeviceTable& table,
                                          reader_link::DiscoveryNotes* notes = nullptr);

// What the ISP device search needs to tell the chosen reader from other readers in boot mode,
// noted just before the enter-ISP command.
struct IspSearchNotes {
  std::string chosenLocation;  // the chosen row's location; empty for PC/SC or when unknown
  // The "HID ISP" devices present before the command (path and location each).
  std::vector<reader_link::HidDeviceInfo> presentBefore;
  // The device the switch command was sent to; when it is one of presentBefore, the chosen
  // row is that boot-mode device itself.
  std::string switchedPath;
  // The switch never reached the chosen reader (not found under its name, or no connection
  // to its card): it may be in boot mode already, as a device present before.
  bool mayBeInBootMode = false;
};

IspSearchNotes NoteIspDevices(reader_link::HidBackend& backend, std::string chosenLocation);

// One look of the search over the present "HID ISP" devices: the one at the chosen location;
// else the one that was not present before the command; else the device the switch was sent
// to, when that was in boot mode already; else, for a chosen row without a location that the
// switch never reached, the only one. A device known to be plugged in elsewhere than a known
// chosen location is never taken, nor one present before the command in any other case: a
// reader that takes longer than one look to come back must not lose its image to a stale
// device. No pick (nullopt) when none qualifies or more than one does.
std::optional<reader_link::HidDeviceInfo> PickIspDevice(
    const std::vector<reader_link::HidDeviceInfo>& ispDevices, const IspSearchNotes& notes);

// ok: the download worker is to start. The message is the status to show; empty when the
// step shows none. "Open device failure!" comes with ok (the reader may already be in boot
// mode).
struct EnterIspResult : reader_link::Outcome {
  IspSearchNotes search;  // for the worker's search
};

// Switches the chosen reader into boot mode: the APDU FF 00 FE 01 04 + tag over PC/SC, or
// the reader frame 0xF2 + tag over HID. Says whether the download worker is to start.
EnterIspResult EnterIsp(reader_link::HidBackend& backend, pcsc_link::PcscClient& pcsc,
                        const reader_link::DeviceTable& table,
                        const reader_link::ReaderChoice& choice, const ChipTag& chipTag);

// What the boot-mode search gives: the device opened, or why not. `ambiguous` holds the
// "HID ISP" devices of the last look that found more than one candidate (empty when no look
// did, and whenever the reader is found).
struct FoundIspDevice : reader_link::OpenedDevice {
  std::vector<reader_link::HidDeviceInfo> ambiguous;
};

// Waits 500 ms, then looks for the chosen reader as "HID ISP" (PickIspDevice) up to 41
// times, waiting 250 ms after each miss. When it never appears the failure is the last failed
// open of the device found (its kind and the system's words), else kNoReader with no reason;
// kInterrupted when the observer asks to stop.
FoundIspDevice FindIspDevice(reader_link::HidBackend& backend, reader_link::Sleeper& sleeper,
                             DownloadObserver* observer = nullptr,
                             const IspSearchNotes& notes = {});

// The download worker's body, shared by the window's worker thread and the command line:
// "Check ISP ... ...", the ISP device search, then the download sequence. Every status goes
// through the observer; the return value is the final one ("Open device failure!" when the
// search gives up). The ISP device is closed before it returns.
DownloadOutcome RunDownloadWorker(reader_link::HidBackend& backend,
                                  std::span<const std::uint8_t> image,
                                  reader_link::Sleeper& sleeper, DownloadObserver& observer,
                                  const IspSearchNotes& notes = {},
                                  std::vector<reader_link::HidDeviceInfo>* ambiguous = nullptr);

}  // namespace brennor
