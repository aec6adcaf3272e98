/*
 * Answers the HidBackend, HidDevice and Sleeper interfaces from a Replay rather than from hardware
 * or a clock. A call is spelled as a line of words and given to Replay::Take with the row, and the
 * words that come back are turned into the result. A ReplayBackend passes its replay and row on to
 * the devices it opens, so their reports are taken from the same row as the open. The Replay is
 * held by reference and must outlive the backend, its devices and the sleeper.
 */
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "reader_link/recording.h"
#include "recording_format.h"

namespace reader_link {
namespace {

using namespace recording_format;

class ReplayDevice final : public HidDevice {
 public:
  ReplayDevice(Replay& replay, int row) : replay_(replay), row_(row) {}
  Outcome SendOutputReport(const Report& report) override {
    // The report's bytes are part of the request, so Take is told what was sent and not just that
    // something was.
    const auto rest = replay_.Take(row_, "out " + HexWord(report.data(), report.size()));
    if (At(rest, 0) == "ok") return Outcome::Success({});
    // A reason that cannot be unescaped becomes an empty one; the call still counts as failed.
    return SendFailed(UnescapeBytes(At(rest, 1)).value_or(std::string()));
  }
  Outcome GetInputReport(Report& report) override {
    const auto rest = replay_.Take(row_, "in");
    if (At(rest, 0) != "ok") return ReadFailed(UnescapeBytes(At(rest, 1)).value_or(std::string()));
    // The recording was checked when it was opened: an answer holds a whole report.
    const auto bytes = BytesOfHexWord(At(rest, 1));
    // Tested before the copy, which would write past the end of `report` if the answer were
    // longer; on failure `report` is left untouched.
    if (!bytes || bytes->size() != report.size()) return ReadFailed({});
    std::copy(bytes->begin(), bytes->end(), report.begin());
    return Outcome::Success({});
  }

 private:
  Replay& replay_;
  int row_;
};

class ReplayBackend final : public HidBackend {
 public:
  ReplayBackend(Replay& replay, int row) : replay_(replay), row_(row) {}
  std::vector<HidDeviceInfo> Enumerate() override {
    const auto rest = replay_.Take(row_, "enumerate");
    // A word that is not a number reads as 0 and gives an empty list.
    const long count = std::strtol(At(rest, 0).c_str(), nullptr, 10);
    std::vector<HidDeviceInfo> devices;
    for (long i = 0; i < count; ++i) {
      // Taken before the checks below, so a device that is skipped still takes its own line and
      // the next one starts on a fresh line.
      const auto w = replay_.Take(row_, "device");
      HidDeviceInfo d;
      const auto path = UnescapeBytes(At(w, 0));
      const auto location = UnescapeBytes(At(w, 5));
      const auto product = UnescapeUnits(At(w, 6));
      // Held as long so that a negative result, which marks an unusable word, can be told apart
      // before the ids are narrowed to 16 bits.
      const long ids[4] = {HexAt(At(w, 1), 0, 4), HexAt(At(w, 2), 0, 4), HexAt(At(w, 3), 0, 4),
                           HexAt(At(w, 4), 0, 4)};
      // Checked when the recording was opened; a line that changed since is left out.
      if (!path || !location || !product || w.size() != 7 ||
          std::any_of(std::begin(ids), std::end(ids), [](long v) { return v < 0; })) {
        continue;
      }
      d.path = *path;
      d.vendorId = static_cast<std::uint16_t>(ids[0]);
      d.productId = static_cast<std::uint16_t>(ids[1]);
      d.usagePage = static_cast<std::uint16_t>(ids[2]);
      d.usage = static_cast<std::uint16_t>(ids[3]);
      d.location = *location;
      d.productString = *product;
      devices.push_back(std::move(d));
    }
    return devices;
  }
  OpenedDevice Open(const std::string& path) override {
    const auto rest = replay_.Take(row_, "open " + EscapeBytes(path));
    if (At(rest, 0) == "ok")
      return OpenedDevice::Opened(std::make_unique<ReplayDevice>(replay_, row_));
    // After a refusal, word 1 gives the kind of failure and word 2 the escaped reason.
    return OpenedDevice::NotOpened(OpenFailureOfWord(At(rest, 1)),
                                   UnescapeBytes(At(rest, 2)).value_or(std::string()));
  }

 private:
  Replay& replay_;
  int row_;
};

class ReplaySleeper final : public Sleeper {
 public:
  ReplaySleeper(Replay& replay, int row) : replay_(replay), row_(row) {}
  // Does not pause: a wait of 5 ms asks for "wait 5" and returns as soon as Take does.
  void SleepMs(std::uint32_t ms) override { replay_.Take(row_, "wait " + std::to_string(ms)); }

 private:
  Replay& replay_;
  int row_;
};

}  // namespace

std::unique_ptr<HidBackend> MakeReplayBackend(Replay& replay, int row) {
  return std::make_unique<ReplayBackend>(replay, row);
}
std::unique_ptr<Sleeper> MakeReplaySleeper(Replay& replay, int row) {
  return std::make_unique<ReplaySleeper>(replay, row);
}

}  // namespace reader_link
