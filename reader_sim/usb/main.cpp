// reader-sim-usb: presents the simulated reader as a real USB device (configfs and FunctionFS
// on a device controller such as dummy_hcd), so the kernel's USB HID driver reaches it exactly
// as it reaches a reader on a cable: descriptors, interfaces, endpoints, control requests, and
// a disconnect and new enumeration as "HID ISP" on the enter-boot-mode command.
//
// The device has a boot keyboard interface (0) and the reader's configuration interface (1);
// its options (the product string, an OUT endpoint, a fault, the controller, the state and
// counts files) are listed by --help.
//
// configfs must be mounted on /sys/kernel/config; FunctionFS is mounted under
// /tmp/reader-sim-usb.

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "command_line.h"
#include "control_requests.h"
#include "device_loop.h"
#include "reader_link/errno_text.h"
#include "reader_link/regular_file.h"
#include "reader_sim/hid_report_descriptors.h"
#include "reader_sim/sim_reader_model.h"
#include "reader_sim/sim_state.h"
#include "usb_descriptors.h"
#include "usb_gadget.h"

namespace {

using reader_sim::SimMode;
using reader_sim::SimReaderModel;
using reader_sim_usb::ControlAction;
using reader_sim_usb::ControlEndpoint;
using reader_sim_usb::HidInterface;
using reader_sim_usb::InterfaceKind;
using reader_sim_usb::SetupPacket;
using reader_sim_usb::UsbGadget;
using Clock = reader_sim::DeviceClock;

constexpr char kUsage[] =
    "usage: reader-sim-usb [--out-endpoint] [--composite-keyboard] [--product TEXT]\n"
    "                      [--state FILE] [--counts FILE] [--udc NAME] [--fault stale-answer]\n";
constexpr char kConfigfs[] = "/sys/kernel/config";
constexpr char kMountRoot[] = "/tmp/reader-sim-usb";
constexpr char kReaderGadget[] = "tb_reader_";
constexpr char kIspGadget[] = "tb_isp_";
constexpr std::size_t kMaxProductUnits = 126;  // USB string descriptor: 126 UTF-16 units

// With an interrupt OUT endpoint the output report and the GET_REPORT that follows it reach
// this program by different paths: the request can come first. It waits this long for the
// report that the host already sent.
constexpr int kOutputWaitMs = 500;
constexpr std::size_t kPayload = reader_sim_usb::kReaderPayload;

struct Options {
  bool outEndpoint = false;
  bool compositeKeyboard = false;
  bool staleAnswer = false;
  std::string product = "Simulated Reader";
  std::string stateFile;
  std::string countsFile;
  std::string udc;
};

// UTF-8 without overlong forms or surrogates; counts the UTF-16 units it takes.
bool ValidUtf8(std::string_view text, std::size_t& units) {
  units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    units += cp >= 0x10000 ? 2 : 1;
    i += extra + 1;
  }
  return true;
}

// The options, or the exit code when the program is not to run (0 after --help).
std::variant<Options, int> ParseOptions(int argc, char** argv) {
  Options options;
  CLI::App app{
      "Presents the simulated reader as a USB device (configfs and FunctionFS on a device\n"
      "controller such as dummy_hcd): a boot keyboard interface (0) and the reader's\n"
      "configuration interface (1). It leaves and comes back as \"HID ISP\" on the\n"
      "enter-boot-mode command.",
      "reader-sim-usb"};
  app.option_defaults()->take_last();
  app.add_flag("--out-endpoint", options.outEndpoint,
               "The configuration interface (and the boot-mode device) also get an interrupt "
               "OUT endpoint, so the kernel sends output reports over it instead of as "
               "SET_REPORT requests");
  app.add_flag("--composite-keyboard", options.compositeKeyboard,
               "The keyboard interface also carries a consumer-control collection");
  app.add_option("--product", options.product,
                 "The product string (UTF-8, any characters) instead of \"Simulated Reader\"")
      ->type_name("TEXT");
  app.add_option("--state", options.stateFile,
                 "The reader's state, written on SIGUSR1 and on exit by SIGTERM or SIGINT")
      ->type_name("FILE");
  app.add_option("--counts", options.countsFile,
                 "What crossed the link (requests by kind), written with the state")
      ->type_name("FILE");
  app.add_option("--udc", options.udc,
                 "The device controller to plug into (default: the first one); one program per "
                 "controller, so several readers can be plugged in at once")
      ->type_name("NAME");
  std::string fault;
  app.add_option("--fault", fault,
                 "A broken device: with stale-answer, GET_REPORT hands out the previous "
                 "exchange's answer")
      ->type_name("stale-answer")
      ->check(CLI::IsMember({"stale-answer"}).description(""));
  app.footer(std::string("configfs must be mounted on ") + kConfigfs +
             "; FunctionFS is mounted under " + kMountRoot + ".");
  if (const int code = reader_sim::ParseDeviceCommandLine(app, kUsage, argc, argv); code >= 0) {
    return code;
  }
  options.staleAnswer = !fault.empty();
  std::size_t units = 0;
  if (options.product.empty() || !ValidUtf8(options.product, units) || units > kMaxProductUnits) {
    std::cerr << "reader-sim-usb: the product string must be 1 to " << kMaxProductUnits
              << " UTF-16 units of valid UTF-8\n";
    return 2;
  }
  return options;
}

// A reader of the file never sees half of it.
bool WriteFileAtomically(const std::string& path, const std::string& content) {
  return reader_link::WriteFileWhole(path, content).ok;
}

// What crossed the link, so a test can tell which request carried each report.
struct Counts {
  unsigned readerEnumerations = 0;  // the reader's configuration was set by the host
  unsigned ispEnumerations = 0;
  unsigned setReportOutputs = 0;    // output reports that came as SET_REPORT on ep0
  unsigned outEndpointOutputs = 0;  // output reports that came over the interrupt OUT endpoint
  unsigned getReportInputs = 0;     // answers handed out to GET_REPORT
  unsigned refusedOutputs = 0;      // output reports not of the reader's 64-byte shape
  unsigned unansweredInputs = 0;    // GET_REPORT with no answer to give
  unsigned keyboardRequests = 0;    // report requests that reached the keyboard interface
  unsigned inputsBeforeOutput = 0;  // GET_REPORT that came before its OUT report was read

  std::string Text() const {
    std::string t;
    const auto line = [&t](const char* name, unsigned value) {
      t += std::string(name) + " " + std::to_string(value) + "\n";
    };
    line("reader_enumerations", readerEnumerations);
    line("isp_enumerations", ispEnumerations);
    line("set_report_outputs", setReportOutputs);
    line("out_endpoint_outputs", outEndpointOutputs);
    line("get_report_inputs", getReportInputs);
    line("refused_outputs", refusedOutputs);
    line("unanswered_inputs", unansweredInputs);
    line("keyboard_requests", keyboardRequests);
    line("get_report_before_output", inputsBeforeOutput);
    return t;
  }
};

// Output reports read from the interrupt OUT endpoints by their own threads (FunctionFS
// endpoint files cannot be polled), handed to the main loop through an eventfd.
class OutQueue {
 public:
  struct Item {
    int gadget;
    std::vector<std::uint8_t> data;
  };

  OutQueue() : eventFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  int fd() const { return eventFd_; }

  void Push(Item item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(eventFd_, &one, sizeof(one));
  }

  std::deque<Item> Take() {
    std::uint64_t value = 0;
    [[maybe_unused]] const auto n = read(eventFd_, &value, sizeof(value));
    std::lock_guard lock(mutex_);
    return std::exchange(items_, {});
  }

 private:
  int eventFd_;
  std::mutex mutex_;
  std::deque<Item> items_;
};

std::atomic<bool> stopping{false};
void WakeUp(int) {}

// Reads one OUT endpoint until the program ends. While the gadget is unbound the read waits
// for the endpoint to come back; a failed transfer (the device was unplugged under it) is
// retried. SIGUSR2 interrupts the read at the end, so the endpoint file can be closed and
// FunctionFS unmounted.
void ReadOutEndpoint(int fd, int gadget, OutQueue* queue, std::atomic<bool>* done) {
  while (!stopping) {
    std::array<std::uint8_t, kPayload> buffer{};
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    queue->Push({gadget, std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n)});
  }
  *done = true;
}

class Simulator {
 public:
  explicit Simulator(const Options& options) : options_(options) {
    const auto keyboard =
        options.compositeKeyboard
            ? std::span<const std::uint8_t>(reader_sim::kKeyboardConsumerReportDescriptor)
            : std::span<const std::uint8_t>(reader_sim::kKeyboardReportDescriptor);
    gadgets_[kReader].interfaces = {
        {InterfaceKind::kKeyboard, keyboard, false},
        {InterfaceKind::kReader, reader_sim::kReaderReportDescriptor, options.outEndpoint}};
    gadgets_[kIsp].interfaces = {
        {InterfaceKind::kReader, reader_sim::kReaderReportDescriptor, options.outEndpoint}};
  }

  ~Simulator() { StopReaders(); }
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  int Run() {
    // Before the threads start, so they inherit the blocked signals.
    const int signalFd = reader_sim::OpenSignalFd();
    struct sigaction wake {};
    wake.sa_handler = WakeUp;  // no SA_RESTART: the endpoint reads return EINTR
    sigaction(SIGUSR2, &wake, nullptr);
    if (signalFd < 0 || out_.fd() < 0) {
      std::cerr << "reader-sim-usb: " << reader_link::ErrnoText(errno) << '\n';
      return 1;
    }
    if (!CreateGadgets()) return 1;
    if (!Present(SimMode::kNormal)) return 1;

    const reader_sim::LoopSource sources[] = {
        {out_.fd(), [this] { DrainOutputs(); }},
        {gadgets_[kReader].usb.ep0(), [this] { HandleEp0(kReader); }},
        {gadgets_[kIsp].usb.ep0(), [this] { HandleEp0(kIsp); }},
    };
    const int status = reader_sim::RunDeviceLoop(
        signalFd, sources, switch_,
        {[this] { DumpState(); }, [this] { return Present(model_.mode()); }});
    StopReaders();
    for (auto& g : gadgets_) g.usb.Remove();
    close(signalFd);
    return status;
  }

 private:
  static constexpr int kReader = 0;
  static constexpr int kIsp = 1;

  struct OutReader {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  struct Gadget {
    std::vector<HidInterface> interfaces;
    UsbGadget usb;
    Clock::time_point boundAt;
  };

  // A signal can land just before a thread enters its read, so it is sent until the thread
  // has seen the stop.
  void StopReaders() {
    stopping = true;
    for (auto& r : readers_) {
      while (!r->done) {
        pthread_kill(r->thread.native_handle(), SIGUSR2);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      r->thread.join();
    }
    readers_.clear();
  }

  bool CreateGadgets() {
    if (options_.udc.empty()) options_.udc = reader_sim_usb::FirstUdc();
    if (options_.udc.empty()) {
      std::cerr << "reader-sim-usb: no USB device controller (load dummy_hcd)\n";
      return false;
    }
    // The gadgets are named after their controller: a program plugged into another
    // controller has its own, and its clean-up of stale ones leaves this one's alone.
    const std::string suffix = reader_sim_usb::GadgetNameSuffix(options_.udc);
    const struct {
      int index;
      std::string name;
      std::uint16_t productId;
      std::string product;
    } identities[] = {
        {kReader, kReaderGadget + suffix, reader_sim::kSimProductId, options_.product},
        {kIsp, kIspGadget + suffix, reader_sim::kSimIspProductId, "HID ISP"},
    };
    for (const auto& s : identities) {
      Gadget& g = gadgets_[s.index];
      reader_sim_usb::RemoveStaleGadget(kConfigfs, kMountRoot, s.name);
      int files = 0;
      for (const auto& f : g.interfaces) files += f.outEndpoint ? 2 : 1;
      const UsbGadget::Identity identity{s.name,
                                         reader_sim::kSimVendorId,
                                         s.productId,
                                         s.product,
                                         reader_sim_usb::FunctionFsDescriptors(g.interfaces),
                                         reader_sim_usb::FunctionFsNoStrings(),
                                         files};
      std::string error;
      if (!g.usb.Create(kConfigfs, kMountRoot, identity, error)) {
        std::cerr << "reader-sim-usb: " << error << '\n';
        return false;
      }
      const std::size_t readerInterface = g.interfaces.size() - 1;
      const int outFile = reader_sim_usb::OutEndpointFile(g.interfaces, readerInterface);
      if (outFile > 0) {
        auto reader = std::make_unique<OutReader>();
        reader->thread =
            std::thread(ReadOutEndpoint, g.usb.endpoint(outFile), s.index, &out_, &reader->done);
        readers_.push_back(std::move(reader));
      }
    }
    return true;
  }

  // Plugs in the device of a mode (the reader, or the boot-mode device) and unplugs the other.
  bool Present(SimMode mode) {
    presented_ = mode;
    const int wanted = mode == SimMode::kNormal ? kReader : mode == SimMode::kIsp ? kIsp : -1;
    for (int g : {kReader, kIsp}) {
      if (g != wanted) gadgets_[g].usb.Unbind();
    }
    if (wanted < 0) return true;
    std::string error;
    if (!gadgets_[wanted].usb.Bind(options_.udc, error)) {
      std::cerr << "reader-sim-usb: " << error << '\n';
      return false;
    }
    gadgets_[wanted].boundAt = Clock::now();
    return true;
  }

  void HandleEp0(int g) {
    const ControlEndpoint ep0(gadgets_[g].usb.ep0());
    const auto event = ep0.ReadEvent();
    if (!event) return;
    switch (event->type) {
      case FUNCTIONFS_ENABLE:
        ++(g == kReader ? counts_.readerEnumerations : counts_.ispEnumerations);
        break;
      case FUNCTIONFS_SETUP:
        HandleSetup(g, ep0, reader_sim_usb::FromWire(event->u.setup));
        break;
      default:
        break;  // bind, unbind, disable, suspend, resume: nothing to do
    }
  }

  void HandleSetup(int g, const ControlEndpoint& ep0, const SetupPacket& setup) {
    const auto& interfaces = gadgets_[g].interfaces;
    const auto decision = reader_sim_usb::DecideControlRequest(setup, interfaces);
    switch (decision.action) {
      case ControlAction::kStall:
        ep0.Stall(setup);
        break;
      case ControlAction::kSendReportDescriptor: {
        const HidInterface& f = interfaces[decision.interface];
        if (f.kind == InterfaceKind::kReader) LogEnumeration(g);
        ep0.Send(f.reportDescriptor, setup.length);
        break;
      }
      case ControlAction::kSendHidDescriptor:
        ep0.Send(reader_sim_usb::HidClassDescriptor(interfaces[decision.interface]), setup.length);
        break;
      case ControlAction::kAcknowledge:
        ep0.Acknowledge();  // the host's set-up of the interface: nothing to change
        break;
      case ControlAction::kRefuseKeyboardReport:
        ++counts_.keyboardRequests;
        std::cerr << "reader-sim-usb: a report request reached the keyboard interface (request 0x"
                  << std::hex << int{setup.request} << ", value 0x" << setup.value << std::dec
                  << ")\n";
        ep0.Stall(setup);
        break;
      case ControlAction::kReceiveOutputReport: {
        std::array<std::uint8_t, 256> data{};
        if (reader_sim_usb::IsReaderOutputReport(setup.value, ep0.Receive(data, setup.length))) {
          ++counts_.setReportOutputs;
          HandleOutput(data.data());
        } else {
          ++counts_.refusedOutputs;
        }
        break;
      }
      case ControlAction::kSendInputReport:
        HandleGetReport(ep0, setup);
        break;
    }
  }

  void HandleOutput(const std::uint8_t* payload) {
    answer_.reset();
    reader_link::Report report{};
    std::memcpy(report.data() + 1, payload, kPayload);
    auto answer = model_.HandleOutput(report);
    if (answer.outputOk) answer_ = answer;
  }

  void DrainOutputs() {
    for (auto& item : out_.Take()) {
      const bool ours = item.gadget == (presented_ == SimMode::kIsp ? kIsp : kReader);
      if (!ours || item.data.size() != kPayload) {
        ++counts_.refusedOutputs;
        continue;
      }
      ++counts_.outEndpointOutputs;
      HandleOutput(item.data.data());
    }
  }

  // With an OUT endpoint the report this request asks the answer to may still be on its way.
  void WaitForOutput() {
    DrainOutputs();
    if (!answer_) ++counts_.inputsBeforeOutput;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kOutputWaitMs);
    while (!answer_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return;
      pollfd fd{out_.fd(), POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left)) > 0) DrainOutputs();
    }
  }

  void HandleGetReport(const ControlEndpoint& ep0, const SetupPacket& setup) {
    if (options_.outEndpoint) WaitForOutput();
    if (setup.value != reader_sim_usb::kInputReportZero || !answer_ || !answer_->inputOk) {
      ++counts_.unansweredInputs;
      answer_.reset();
      ep0.Stall(setup);
      return;
    }
    reader_link::Report reply = answer_->response;
    answer_.reset();
    if (options_.staleAnswer) std::swap(reply, previousReply_);
    // The report without its id: the host puts the id 0 in front.
    ep0.Send(std::span(reply).subspan(1), setup.length);
    ++counts_.getReportInputs;
    model_.AfterInputReport();
    switch_.ScheduleIfChanged(model_.mode(), presented_, Clock::now());
  }

  // The first report descriptor request after a bind: the host has enumerated the device.
  void LogEnumeration(int g) {
    Gadget& gadget = gadgets_[g];
    if (gadget.boundAt == Clock::time_point{}) return;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - gadget.boundAt);
    std::cerr << "reader-sim-usb: " << (g == kReader ? "reader" : "HID ISP") << " enumerated "
              << ms.count() << " ms after plug-in\n";
    gadget.boundAt = {};
  }

  void DumpState() {
    if (!options_.countsFile.empty() && !WriteFileAtomically(options_.countsFile, counts_.Text())) {
      std::cerr << "reader-sim-usb: cannot write " << options_.countsFile << '\n';
    }
    if (options_.stateFile.empty()) return;
    if (!WriteFileAtomically(options_.stateFile, reader_sim::FormatSimState({&model_}))) {
      std::cerr << "reader-sim-usb: cannot write " << options_.stateFile << '\n';
    }
  }

  Options options_;
  SimReaderModel model_;
  Counts counts_;
  std::array<Gadget, 2> gadgets_;
  OutQueue out_;
  SimMode presented_ = SimMode::kGone;
  std::optional<SimReaderModel::Answer> answer_;
  reader_link::Report previousReply_{};
  reader_sim::SwitchSchedule switch_;
  std::vector<std::unique_ptr<OutReader>> readers_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (const int* code = std::get_if<int>(&options)) return *code;
  Simulator simulator(std::get<Options>(options));
  return simulator.Run();
}
