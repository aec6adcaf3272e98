/*
 * Records a run's traffic with its readers by wrapping the backend, its devices and the sleeper.
 * Each wrapper passes the call on and adds an event line to one shared Recorder, under the row it
 * was made with. Text then puts the events, the program's output and the exit code together as one
 * recording.
 */
#include <algorithm>
#include <cstdio>

#include "reader_link/recording.h"
#include "recording_format.h"

namespace reader_link {
namespace {

using namespace recording_format;

// Owns the wrapped device but only refers to the recorder, which must outlive it. Events are
// written after the call, because their line holds the result.
class RecordingDevice final : public HidDevice {
 public:
  RecordingDevice(std::unique_ptr<HidDevice> inner, Recorder& recorder, int row)
      : inner_(std::move(inner)), recorder_(recorder), row_(row) {}
  Outcome SendOutputReport(const Report& report) override {
    auto sent = inner_->SendOutputReport(report);
    recorder_.Event(row_, "out " + HexWord(report.data(), report.size()) +
                              (sent ? " ok" : " fail " + EscapeBytes(sent.reason)));
    return sent;
  }
  Outcome GetInputReport(Report& report) override {
    auto got = inner_->GetInputReport(report);
    recorder_.Event(row_, got ? "in ok " + HexWord(report.data(), report.size())
                              : "in fail " + EscapeBytes(got.reason));
    return got;
  }

 private:
  std::unique_ptr<HidDevice> inner_;
  Recorder& recorder_;
  int row_;
};

class RecordingBackend final : public HidBackend {
 public:
  RecordingBackend(HidBackend& inner, Recorder& recorder, int row)
      : inner_(inner), recorder_(recorder), row_(row) {}
  std::vector<HidDeviceInfo> Enumerate() override {
    auto devices = inner_.Enumerate();
    // The count goes before the device lines: a replay reads it first to know how many lines to
    // take.
    recorder_.Event(row_, "enumerate " + std::to_string(devices.size()));
    for (const auto& d : devices) {
      recorder_.Event(row_, "device " + EscapeBytes(d.path) + ' ' + Hex4(d.vendorId) + ' ' +
                                Hex4(d.productId) + ' ' + Hex4(d.usagePage) + ' ' + Hex4(d.usage) +
                                ' ' + EscapeBytes(d.location) + ' ' + EscapeUnits(d.productString));
    }
    return devices;
  }
  OpenedDevice Open(const std::string& path) override {
    auto opened = inner_.Open(path);
    recorder_.Event(row_, "open " + EscapeBytes(path) +
                              (opened ? std::string(" ok")
                                      : std::string(" fail ") + OpenFailureWord(opened.kind) + ' ' +
                                            EscapeBytes(opened.reason)));
    if (opened) {
      // Wrapping the opened device here is what brings its later reports into the recording; a
      // failed open is passed on as it came.
      opened.device = std::make_unique<RecordingDevice>(std::move(opened.device), recorder_, row_);
    }
    return opened;
  }

 private:
  HidBackend& inner_;
  Recorder& recorder_;
  int row_;
};

class RecordedSleeper final : public Sleeper {
 public:
  RecordedSleeper(Sleeper& inner, Recorder& recorder, int row)
      : inner_(inner), recorder_(recorder), row_(row) {}
  void SleepMs(std::uint32_t ms) override {
    // Noted before the sleep, so the time stamp marks the start of the pause.
    recorder_.Event(row_, "wait " + std::to_string(ms));
    inner_.SleepMs(ms);
  }

 private:
  Sleeper& inner_;
  Recorder& recorder_;
  int row_;
};

}  // namespace

Recorder::Recorder(std::string program, std::vector<std::string> args)
    : program_(std::move(program)),
      args_(std::move(args)),
      start_(std::chrono::steady_clock::now()) {}

// The clock is read before the lock, so waiting for another thread does not add to the stamp.
void Recorder::Event(int row, std::string text) {
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
  std::lock_guard lock(mutex_);
  entries_.push_back({row, since.count(), std::move(text)});
}

void Recorder::Output(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  output_.append(bytes);
}

std::string Recorder::Text(int exitCode) const {
  std::lock_guard lock(mutex_);
  std::string text(kRecordingHeader);
  text += "\nprogram " + program_ + "\nargs";
  for (const auto& arg : args_) text += ' ' + EscapeBytes(arg);
  text.push_back('\n');
  std::vector<const Entry*> ordered;
  ordered.reserve(entries_.size());
  // The pointers stay valid because the lock keeps Event from growing entries_ meanwhile.
  for (const auto& e : entries_) ordered.push_back(&e);
  // Groups the events by row, with row -1 first. The sort has to be stable: within a row the order
  // of events is what a replay follows.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Entry* a, const Entry* b) { return a->row < b->row; });
  char stamp[32];
  for (const Entry* e : ordered) {
    std::snprintf(stamp, sizeof stamp, "%.6f ", e->seconds);
    text += stamp + (e->row < 0 ? std::string("-") : std::to_string(e->row)) + ' ' + e->text + '\n';
  }
  std::size_t at = 0;
  while (at < output_.size()) {
    const std::size_t end = output_.find('\n', at);
    const std::size_t stop = end == std::string::npos ? output_.size() : end;
    // Output "a\nb" gives "output a" and "output-part b"; the second word form keeps the fact that
    // no line feed followed.
    text += (end == std::string::npos ? "output-part " : "output ") +
            EscapeLine(std::string_view(output_).substr(at, stop - at)) + '\n';
    at = stop + 1;
  }
  text += "exit " + std::to_string(exitCode) + '\n';
  return text;
}

// The result holds references to `inner` and `recorder`, so both must outlive it.
std::unique_ptr<HidBackend> MakeRecordingBackend(HidBackend& inner, Recorder& recorder, int row) {
  return std::make_unique<RecordingBackend>(inner, recorder, row);
}
std::unique_ptr<Sleeper> MakeRecordingSleeper(Sleeper& inner, Recorder& recorder, int row) {
  return std::make_unique<RecordedSleeper>(inner, recorder, row);
}

}  // namespace reader_link
