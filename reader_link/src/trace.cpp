/*
 * Decorates a HidBackend or a Sleeper so that opens, reports and waits are written as lines to a
 * stream, while their results pass through unchanged. A TracingBackend wraps a device it has
 * opened in a TracingDevice, which gets the same sink and prefix. Lines go through a TraceSink,
 * found by SinkFor and shared by the decorators of one stream. The stream and the wrapped backend
 * or sleeper are held by reference and must outlive the decorators, whereas an opened device is
 * owned by its wrapper.
 */
#include "reader_link/trace.h"

#include <mutex>
#include <string>

#include "reader_link/hex_codec.h"
#include "reader_link/shown_text.h"

namespace reader_link {
namespace {

std::string ReportLine(char direction, const Report& r) {
  std::string line(1, direction);
  line.push_back(' ');
  for (std::size_t i = 0; i < r.size(); ++i) {
    const auto pair = HexCodec::ByteToHexPair(r[i]);
    // The space goes before every byte but the first: bytes 01 and 20 sent with '>' give "> 01
    // 20".
    if (i != 0) line.push_back(' ');
    line.push_back(pair[0]);
    line.push_back(pair[1]);
  }
  return line;
}

// A failed call: "! " so that it stands apart from the reports, then the system's reason.
std::string FailureLine(const char* call, const Outcome& failure) {
  // Escaped: a replayed reason is a recording's text.
  std::string reason = EscapeForTerminal(failure.reason);
  if (reason.empty()) reason = "no reason given";
  return std::string("! ") + call + " failed: " + reason;
}

struct TraceSink {
  // Spelled out: clang 14 (the fuzz preset) has no parenthesised aggregate initialisation.
  explicit TraceSink(std::ostream& o) : out(o) {}
  std::ostream& out;
  std::mutex mutex;
  void Line(const std::string& line) {
    // Held over the write and the flush, so a line is complete before another thread's line
    // starts.
    std::lock_guard lock(mutex);
    out << line << '\n';
    out.flush();
  }
};

class TracingDevice final : public HidDevice {
 public:
  TracingDevice(std::unique_ptr<HidDevice> inner, std::shared_ptr<TraceSink> sink,
                std::string prefix)
      : inner_(std::move(inner)), sink_(std::move(sink)), prefix_(std::move(prefix)) {}
  Outcome SendOutputReport(const Report& report) override {
    // The call comes before the line, as its outcome decides whether the report or the failure is
    // written.
    auto sent = inner_->SendOutputReport(report);
    sink_->Line(prefix_ + (sent ? ReportLine('>', report) : FailureLine("output report", sent)));
    return sent;
  }
  Outcome GetInputReport(Report& report) override {
    // `report` has its answer only after this call; after a failure its bytes are not printed.
    auto got = inner_->GetInputReport(report);
    sink_->Line(prefix_ + (got ? ReportLine('<', report) : FailureLine("input report", got)));
    return got;
  }

 private:
  std::unique_ptr<HidDevice> inner_;
  std::shared_ptr<TraceSink> sink_;
  std::string prefix_;
};

class TracingBackend final : public HidBackend {
 public:
  TracingBackend(HidBackend& inner, std::shared_ptr<TraceSink> sink, std::string prefix)
      : inner_(inner), sink_(std::move(sink)), prefix_(std::move(prefix)) {}
  // Passed through without a line of its own.
  std::vector<HidDeviceInfo> Enumerate() override { return inner_.Enumerate(); }
  OpenedDevice Open(const std::string& path) override {
    auto opened = inner_.Open(path);
    if (!opened) {
      sink_->Line(prefix_ + FailureLine("open", opened));
      return opened;
    }
    // The wrapper takes over the opened device and shares the sink, so it does not depend on this
    // TracingBackend staying alive.
    opened.device = std::make_unique<TracingDevice>(std::move(opened.device), sink_, prefix_);
    return opened;
  }

 private:
  HidBackend& inner_;
  std::shared_ptr<TraceSink> sink_;
  std::string prefix_;
};

class TracingSleeper final : public Sleeper {
 public:
  TracingSleeper(Sleeper& inner, std::shared_ptr<TraceSink> sink, std::string prefix)
      : inner_(inner), sink_(std::move(sink)), prefix_(std::move(prefix)) {}
  void SleepMs(std::uint32_t ms) override {
    // Written before the pause, so the line can be seen while the wait is still running.
    sink_->Line(prefix_ + "~ wait " + std::to_string(ms));
    inner_.SleepMs(ms);
  }

 private:
  Sleeper& inner_;
  std::shared_ptr<TraceSink> sink_;
  std::string prefix_;
};

std::shared_ptr<TraceSink> SinkFor(std::ostream& out) {
  // One sink per stream keeps lines from two decorators whole when threads interleave.
  static std::mutex registryMutex;
  // Weak, so the registry keeps no sink alive: a sink goes with its last decorator, and a later
  // call for that stream makes a new one.
  static std::vector<std::weak_ptr<TraceSink>> sinks;
  // Covers both the search and the insertion; otherwise two threads could each make a sink, with
  // its own mutex, for the same stream.
  std::lock_guard lock(registryMutex);
  for (auto& weak : sinks) {
    // Streams are told apart by address.
    if (auto sink = weak.lock(); sink && &sink->out == &out) return sink;
  }
  auto sink = std::make_shared<TraceSink>(out);
  sinks.push_back(sink);
  return sink;
}

}  // namespace

std::unique_ptr<HidBackend> MakeTracingBackend(HidBackend& inner, std::ostream& out,
                                               std::string prefix) {
  return std::make_unique<TracingBackend>(inner, SinkFor(out), std::move(prefix));
}

std::unique_ptr<Sleeper> MakeTracingSleeper(Sleeper& inner, std::ostream& out, std::string prefix) {
  return std::make_unique<TracingSleeper>(inner, SinkFor(out), std::move(prefix));
}

}  // namespace reader_link
