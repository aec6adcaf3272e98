/*
 * Lists the readers that can be updated, switches the chosen one into boot mode and then finds and
 * flashes it there. EnterIsp records which boot-mode devices are present before it sends the
 * switch command, over PC/SC or HID as the table row says. Those notes go on to RunDownloadWorker,
 * whose search compares them with later enumerations to tell the switched reader from others. The
 * search and the download share one sleeper and one observer, so a stop request reaches both.
 */
#include "brennor/update_devices.h"

#include <algorithm>
#include <array>

#include "brennor_profile/profile.h"
#include "reader_link/product_string.h"
#include "reader_link/reader_frame.h"

namespace brennor {

using reader_link::HidBackend;
using reader_link::HidDevice;
using reader_link::HidDeviceInfo;
using reader_link::Report;

// Rebuilds the table from scratch, PC/SC names first and HID readers after them. A PC/SC service
// that gives no context or no list is passed over, and the HID search still runs.
reader_link::Outcome RefreshUpdateDevices(HidBackend& backend, pcsc_link::PcscClient& pcsc,
                                          reader_link::DeviceTable& table,
                                          reader_link::DiscoveryNotes* notes) {
  table.Clear();
  if (pcsc.EstablishContext()) {
    const auto list = pcsc.ListReaders();
    // An empty first name counts as no readers at all, whatever follows it.
    if (list && !list.names.empty() && !list.names.front().empty()) {
      for (const std::string& name : list.names) {
        if (!table.Add(reader_link::kKindPcsc, name)) break;
      }
    }
  }
  reader_link::DiscoverReaders(backend, table, kProfile.acceptsIds, notes);
  return reader_link::FoundOutcome(table);
}

namespace {

std::vector<HidDeviceInfo> PresentIspDevices(HidBackend& backend) {
  std::vector<HidDeviceInfo> devices;
  for (HidDeviceInfo& info : backend.Enumerate()) {
    if (reader_link::NarrowProductString(info.productString) == kIspProductName) {
      devices.push_back(std::move(info));
    }
  }
  return devices;
}

}  // namespace

// Must run before the switch command, because presentBefore is what later shows which boot-mode
// device is new.
IspSearchNotes NoteIspDevices(HidBackend& backend, std::string chosenLocation) {
  IspSearchNotes notes;
  notes.chosenLocation = std::move(chosenLocation);
  notes.presentBefore = PresentIspDevices(backend);
  return notes;
}

// Chooses the device to flash, or none when the evidence does not single one out. The tests run
// from strongest to weakest: the chosen port, a single new device, the path the command went
// through, and last a lone device that was there before.
std::optional<HidDeviceInfo> PickIspDevice(const std::vector<HidDeviceInfo>& ispDevices,
                                           const IspSearchNotes& notes) {
  const std::string& chosen = notes.chosenLocation;
  std::vector<const HidDeviceInfo*> candidates;
  for (const HidDeviceInfo& info : ispDevices) {
    // A match on the port wins at once, even if that device was in boot mode before. Devices
    // without a location stay candidates, since nothing rules them out.
    if (!chosen.empty() && info.location == chosen) return info;
    // Another reader's port: taking it would write the image into a reader nobody chose.
    if (!chosen.empty() && !info.location.empty()) continue;
    candidates.push_back(&info);
  }
  // Path and location must both agree, so a device back on the same path but at another port
  // counts as new.
  auto presentBefore = [&notes](const HidDeviceInfo* info) {
    return std::any_of(notes.presentBefore.begin(), notes.presentBefore.end(),
                       [info](const HidDeviceInfo& before) {
                         return before.path == info->path && before.location == info->location;
                       });
  };
  const HidDeviceInfo* fresh = nullptr;
  int freshCount = 0;
  for (const HidDeviceInfo* info : candidates) {
    if (presentBefore(info)) continue;
    fresh = info;
    ++freshCount;
  }
  if (freshCount == 1) return *fresh;
  // Two or more new devices cannot be told apart, and the weaker tests below must not settle it.
  if (freshCount > 1) return std::nullopt;
  for (const HidDeviceInfo* info : candidates) {
    if (!notes.switchedPath.empty() && info->path == notes.switchedPath) return *info;
  }
  // Accepted only when the switch could not be sent to the reader, no port is known and there is
  // nothing else to confuse it with.
  if (chosen.empty() && notes.mayBeInBootMode && candidates.size() == 1) {
    return *candidates.front();
  }
  return std::nullopt;
}

namespace {

// Notes the path of the device an open reached, so the search can tell that device again.
class PathNotingBackend final : public HidBackend {
 public:
  explicit PathNotingBackend(HidBackend& inner) : inner_(inner) {}
  std::vector<HidDeviceInfo> Enumerate() override { return inner_.Enumerate(); }
  reader_link::OpenedDevice Open(const std::string& path) override {
    auto opened = inner_.Open(path);
    // Set after the open has succeeded, so a failed try leaves no path behind.
    if (opened) openedPath = path;
    return opened;
  }

  std::string openedPath;

 private:
  HidBackend& inner_;
};

// Sends the switch command as an APDU with the four tag bytes as its data, the 0x04 before them
// being their count. Only the answer 63 00 is a refusal; a failed transmit or other answer lets
// the search go ahead.
EnterIspResult EnterIspPcsc(pcsc_link::PcscClient& pcsc, const std::string& name,
                            const ChipTag& tag) {
  // A failed connect sends nothing; like a failed transmit it still starts the worker, which
  // finds the reader if it is in boot mode already.
  if (!pcsc.Connect(name)) {
    EnterIspResult result{reader_link::Outcome::Success({}), {}};
    result.search.mayBeInBootMode = true;
    return result;
  }
  const std::array<std::uint8_t, 9> apdu{0xFF,   0x00,   0xFE,   0x01,  0x04,
                                         tag[0], tag[1], tag[2], tag[3]};
  const auto answer = pcsc.Transmit(apdu);
  // The card is let go on every path, the refusal included.
  pcsc.Disconnect();
  if (answer && answer.bytes.size() >= 2 && answer.bytes[0] == 0x63 && answer.bytes[1] == 0x00) {
    return {
        reader_link::Outcome::Failure(reader_link::FailureKind::kReaderRefused, kMsgEnterIspError),
        {}};
  }
  return {reader_link::Outcome::Success({}), {}};
}

// Opens the table's row through the noting wrapper and sends the switch command with the chip tag.
// The device is closed on return, before the worker starts to search.
EnterIspResult EnterIspHid(HidBackend& backend, const reader_link::DeviceTable& table, int row,
                           const ChipTag& tag) {
  PathNotingBackend noting(backend);
  auto opened = reader_link::OpenTableRow(noting, table, row);
  // The reader may be in boot mode already; the worker's search finds it there.
  if (!opened) {
    EnterIspResult result{reader_link::Outcome::Success(reader_link::kMsgOpenFailure), {}};
    result.reason = std::move(opened.reason);
    result.search.mayBeInBootMode = true;
    return result;
  }
  EnterIspResult switched{reader_link::Outcome::Success({}), {}};
  switched.search.switchedPath = noting.openedPath;
  const auto frame = reader_link::BuildCommandFrame(reader_link::cmd::kEnterIsp, tag);
  Report answer{};
  // No answer at all also counts: the reader may drop off the bus as it switches.
  if (!frame || !reader_link::ExchangeFrame(*opened.device, *frame, answer)) return switched;
  // Either mark is enough: the command echoed in byte 4, or 0x04 in byte 2. An answer with neither
  // is a refusal.
  if (answer[4] == reader_link::cmd::kEnterIsp || answer[2] == 0x04) return switched;
  return {
      reader_link::Outcome::Failure(reader_link::FailureKind::kReaderRefused, kMsgEnterIspError),
      {}};
}

}  // namespace

// Checks the choice, notes the boot-mode devices and sends the command by the row's kind. Success
// means the search may start, not that the reader is known to have switched.
EnterIspResult EnterIsp(HidBackend& backend, pcsc_link::PcscClient& pcsc,
                        const reader_link::DeviceTable& table,
                        const reader_link::ReaderChoice& choice, const ChipTag& chipTag) {
  if (choice.boxText.empty())
    return {reader_link::Outcome::Failure(reader_link::FailureKind::kNoReader,
                                          reader_link::kMsgDeviceInvalid),
            {}};
  // Guards the index into table.rows below, negative values included.
  if (choice.selectedIndex < 0 || choice.selectedIndex >= table.count) {
    return {
        reader_link::Outcome::Failure(reader_link::FailureKind::kNoReader, kMsgConnectValidDevice),
        {}};
  }
  const reader_link::ReaderEntry& entry =
      table.rows[static_cast<std::size_t>(choice.selectedIndex)];
  if (entry.kind != reader_link::kKindPcsc && entry.kind != reader_link::kKindHid) {
    return {
        reader_link::Outcome::Failure(reader_link::FailureKind::kNoReader, kMsgConnectValidDevice),
        {}};
  }
  // Before the command: once the reader has switched it looks like any other in boot mode.
  IspSearchNotes notes = NoteIspDevices(backend, entry.location);
  EnterIspResult result = entry.kind == reader_link::kKindPcsc
                              ? EnterIspPcsc(pcsc, entry.productName, chipTag)
                              : EnterIspHid(backend, table, choice.selectedIndex, chipTag);
  // The helpers fill in just these two fields. They are moved into the notes taken earlier, which
  // hold the port and the devices seen before, and the whole then replaces the helper's own.
  notes.switchedPath = std::move(result.search.switchedPath);
  notes.mayBeInBootMode = result.search.mayBeInBootMode;
  result.search = std::move(notes);
  return result;
}

// Waits once, then enumerates afresh on each attempt, as the reader may take a while to come back.
// The first picked device that opens ends the search; a failed open is kept and tried again after
// the retry wait.
FoundIspDevice FindIspDevice(HidBackend& backend, reader_link::Sleeper& sleeper,
                             DownloadObserver* observer, const IspSearchNotes& notes) {
  FoundIspDevice found{
      reader_link::OpenedDevice::NotOpened(reader_link::FailureKind::kNoReader, {}), {}};
  sleeper.SleepMs(kIspSearchFirstWaitMs);
  for (int attempt = 0; attempt < kIspSearchAttempts; ++attempt) {
    if (observer != nullptr && observer->StopRequested()) {
      found.kind = reader_link::FailureKind::kInterrupted;
      found.message = "The search was stopped";
      return found;
    }
    const auto present = PresentIspDevices(backend);
    if (const auto picked = PickIspDevice(present, notes)) {
      auto opened = backend.Open(picked->path);
      if (opened) return {std::move(opened), {}};
      // The last refusal is what the search ends with, beside the candidates seen.
      static_cast<reader_link::OpenedDevice&>(found) = std::move(opened);
    } else if (present.size() > 1) {
      // Several devices but no pick: the list is kept for the caller, and a later attempt of the
      // same sort replaces it.
      found.ambiguous = present;
    }
    sleeper.SleepMs(kIspSearchRetryWaitMs);
  }
  return found;
}

// Search and download in one call. The ambiguous list is handed out before the result is judged,
// so the caller gets it when nothing was found; a null pointer means it is not wanted.
DownloadOutcome RunDownloadWorker(HidBackend& backend, std::span<const std::uint8_t> image,
                                  reader_link::Sleeper& sleeper, DownloadObserver& observer,
                                  const IspSearchNotes& notes,
                                  std::vector<HidDeviceInfo>* ambiguous) {
  observer.OnStage(DownloadStage::kSearch);
  observer.OnStatus(kMsgCheckIsp);
  DownloadOutcome result;
  {
    auto found = FindIspDevice(backend, sleeper, &observer, notes);
    if (ambiguous != nullptr) *ambiguous = std::move(found.ambiguous);
    if (!found) {
      result.reason = std::move(found.reason);
      observer.OnStatus(reader_link::kMsgOpenFailure);
      result.message = std::string(reader_link::kMsgOpenFailure);
      // Not there, not opened, or stopped while searching: as the search ended.
      result.kind = found.kind;
      result.end = DownloadEnd::kNotFound;
      return result;
    }
    result = RunDownload(*found.device, image, sleeper, observer);
  }  // the ISP device is closed here, before the caller re-enables anything
  return result;
}

}  // namespace brennor
