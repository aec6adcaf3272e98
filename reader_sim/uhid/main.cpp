// reader-sim-uhid: presents the simulated reader to the kernel as a USB HID device through
// /dev/uhid, so the production HID path (hidraw, HID core, hidapi) can be exercised end to end.
//
// Its options (a keyboard collection, the card it types on request, the product string, the
// place it is plugged in, the state and counts files) are listed by --help.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "card_typing.h"
#include "command_line.h"
#include "device_loop.h"
#include "reader_link/errno_text.h"
#include "reader_link/regular_file.h"
#include "reader_sim/hid_report_descriptors.h"
#include "reader_sim/sim_reader_model.h"
#include "reader_sim/sim_state.h"
#include "uhid_node.h"

namespace {

using reader_sim::SimMode;
using reader_sim::SimReaderModel;
using reader_sim_uhid::UhidNode;
using Clock = reader_sim::DeviceClock;

constexpr std::string_view kReaderInterface = "/input1";
constexpr std::string_view kKeyboardInterface = "/input0";
constexpr std::string_view kIspInterface = "/input0";
// The kernel's field holds 64 bytes with the terminating zero; room for the interface too.
constexpr std::size_t kMaxPhys = sizeof(uhid_create2_req::phys) - 1 - kReaderInterface.size();

struct Options {
  bool keyboard = false;
  std::vector<std::uint8_t> card;  // the UID typed on SIGUSR2; empty: none
  std::string product = "Simulated Reader";
  std::string phys = "reader-sim-uhid-1";
  std::string stateFile;
  std::string countsFile;
};

struct Counters {
  unsigned refusedOutputs = 0;    // output reports not of the reader's 65-byte shape
  unsigned unansweredInputs = 0;  // input requests with no answer to give
  unsigned keyboardRequests = 0;  // any report request that reached the keyboard collection
};

// A reader of the file never sees half of it.
bool WriteFileAtomically(const std::string& path, const std::string& content) {
  return reader_link::WriteFileWhole(path, content).ok;
}

void DumpState(const Options& options, const SimReaderModel& model, const Counters& counters) {
  if (!options.countsFile.empty()) {
    const std::string text = "refused_outputs " + std::to_string(counters.refusedOutputs) + "\n" +
                             "unanswered_inputs " + std::to_string(counters.unansweredInputs) +
                             "\n" + "keyboard_requests " +
                             std::to_string(counters.keyboardRequests) + "\n";
    if (!WriteFileAtomically(options.countsFile, text)) {
      std::cerr << "reader-sim-uhid: cannot write " << options.countsFile << '\n';
    }
  }
  if (!options.stateFile.empty() &&
      !WriteFileAtomically(options.stateFile, reader_sim::FormatSimState({&model}))) {
    std::cerr << "reader-sim-uhid: cannot write " << options.stateFile << '\n';
  }
}

// Checks a text option's length in bytes (UTF-8 counted as it is).
CLI::Validator BytesBetween(std::size_t most) {
  return CLI::Validator(
      [most](std::string& text) {
        return !text.empty() && text.size() <= most
                   ? std::string()
                   : "must be 1 to " + std::to_string(most) + " bytes";
      },
      "");
}

// The options, or the exit code when the program is not to run (0 after --help).
std::variant<Options, int> ParseOptions(int argc, char** argv) {
  Options options;
  CLI::App app{"Presents the simulated reader to the kernel as a USB HID device through /dev/uhid.",
               "reader-sim-uhid"};
  app.option_defaults()->take_last();
  auto* keyboard = app.add_flag(
      "--keyboard", options.keyboard,
      "Adds a keyboard collection with the reader's ids, as a keyboard-wedge reader has");
  app.add_option_function<std::string>(
         "--card",
         [&options](const std::string& text) { options.card = *reader_sim::ParseCardUid(text); },
         "Presents this card (its UID in hex, 4 to 10 bytes) on each SIGUSR2: the keyboard "
         "types it as the stored scripts say, one key and its release per key interval (the "
         "simulator's typing model). A card presented while one is typed, or in boot mode, "
         "is not typed")
      ->type_name("UID")
      ->check(CLI::Validator(
          [](std::string& text) {
            return reader_sim::ParseCardUid(text) ? std::string()
                                                  : "must be 4 to 10 bytes as hex digits, "
                                                    "such as 04A1B2C3";
          },
          ""))
      ->needs(keyboard);
  constexpr std::size_t kMaxName = sizeof(uhid_create2_req::name) - 1;
  app.add_option("--product", options.product,
                 "Names the reader (UTF-8, 1 to " + std::to_string(kMaxName) +
                     " bytes) instead of \"Simulated Reader\"")
      ->type_name("TEXT")
      ->check(BytesBetween(kMaxName));
  app.add_option("--phys", options.phys,
                 "Where the reader is plugged in (1 to " + std::to_string(kMaxPhys) +
                     " bytes, default \"reader-sim-uhid-1\"). As on a USB cable, each device "
                     "gets it with its interface appended: the reader TEXT/input1, its keyboard "
                     "TEXT/input0, and the boot-mode device, which has one interface, "
                     "TEXT/input0. So the place stays the same when the reader re-creates "
                     "itself as \"HID ISP\".")
      ->type_name("TEXT")
      ->check(BytesBetween(kMaxPhys));
  app.add_option("--state", options.stateFile,
                 "Writes the reader's state (the simulated readers' state format) on SIGUSR1 "
                 "and on exit by SIGTERM or SIGINT")
      ->type_name("FILE");
  app.add_option("--counts", options.countsFile,
                 "Writes, with the state, what the kernel handed over that the reader could "
                 "not take")
      ->type_name("FILE");
  const std::string usage =
      "usage: reader-sim-uhid [--keyboard [--card UID]] [--product TEXT] [--phys TEXT] "
      "[--state FILE] [--counts FILE]\n"
      "  --phys TEXT  1 to " +
      std::to_string(kMaxPhys) + " bytes\n";
  if (const int code = reader_sim::ParseDeviceCommandLine(app, usage, argc, argv); code >= 0) {
    return code;
  }
  return options;
}

class Simulator {
 public:
  explicit Simulator(const Options& options) : options_(options) {}

  int Run() {
    if (!reader_.Open() || (options_.keyboard && !keyboard_.Open())) {
      std::cerr << "reader-sim-uhid: cannot open /dev/uhid: " << reader_link::ErrnoText(errno)
                << '\n';
      return 1;
    }
    const int signalFd = reader_sim::OpenSignalFd(!options_.card.empty());
    if (signalFd < 0 || !Present(SimMode::kNormal)) {
      std::cerr << "reader-sim-uhid: cannot create the device: " << reader_link::ErrnoText(errno)
                << '\n';
      return 1;
    }
    const reader_sim::LoopSource sources[] = {
        {reader_.fd(), [this] { HandleReaderEvent(); }},
        {keyboard_.fd(), [this] { HandleKeyboardEvent(); }},  // fd -1 without --keyboard
    };
    const int status = reader_sim::RunDeviceLoop(
        signalFd, sources, switch_,
        {[this] { DumpState(options_, model_, counters_); },
         [this] { return Present(model_.mode()); }, [this] { PresentCard(); },
         [this](Clock::time_point now) { return typing_.PollTimeoutMs(now); },
         [this](Clock::time_point now) { TypeDue(now); }});
    close(signalFd);
    return status;
  }

 private:
  // Makes the kernel see the devices of a mode: the reader with its keyboard collection,
  // the boot-mode device alone, or nothing.
  bool Present(SimMode mode) {
    reader_.Destroy();
    keyboard_.Destroy();
    typing_.Cancel();  // the keyboard it typed on is gone
    presented_ = mode;
    if (mode == SimMode::kGone) return true;
    const bool isp = mode == SimMode::kIsp;
    const UhidNode::Identity reader{
        isp ? "HID ISP" : options_.product,
        options_.phys + std::string(isp ? kIspInterface : kReaderInterface),
        reader_sim::kSimVendorId, isp ? reader_sim::kSimIspProductId : reader_sim::kSimProductId,
        reader_sim::kReaderReportDescriptor};
    if (!reader_.Create(reader)) return false;
    if (options_.keyboard && !isp) {
      const UhidNode::Identity keyboard{options_.product,
                                        options_.phys + std::string(kKeyboardInterface),
                                        reader_sim::kSimVendorId, reader_sim::kSimProductId,
                                        reader_sim::kKeyboardReportDescriptor};
      if (!keyboard_.Create(keyboard)) return false;
    }
    return true;
  }

  void HandleReaderEvent() {
    uhid_event event{};
    if (!reader_.Read(event)) return;
    switch (event.type) {
      case UHID_OUTPUT:
        HandleOutput(event.u.output);
        break;
      case UHID_GET_REPORT:
        HandleGetReport(event.u.get_report);
        break;
      case UHID_SET_REPORT:
        reader_.ReplySetReport(event.u.set_report.id, EIO);
        break;
      default:
        break;  // start, stop, open, close: nothing to do
    }
    ScheduleSwitchIfNeeded();
  }

  void HandleOutput(const uhid_output_req& output) {
    answer_.reset();
    // The reader takes the report id 0x00 and its 64 bytes; anything else is not its report.
    if (output.size != reader_link::kReportSize || output.data[0] != 0x00 ||
        output.rtype != UHID_OUTPUT_REPORT) {
      ++counters_.refusedOutputs;
      return;
    }
    reader_link::Report report{};
    std::memcpy(report.data(), output.data, report.size());
    auto answer = model_.HandleOutput(report);
    if (answer.outputOk) answer_ = answer;
  }

  void HandleGetReport(const uhid_get_report_req& request) {
    if (request.rtype != UHID_INPUT_REPORT || request.rnum != 0 || !answer_ || !answer_->inputOk) {
      ++counters_.unansweredInputs;
      answer_.reset();
      reader_.ReplyGetReport(request.id, EIO, {});
      return;
    }
    // 65 bytes with the report id first, as a real reader's reply comes through the kernel;
    // 64 would shift every byte by one.
    reader_link::Report reply = answer_->response;
    reply[0] = 0x00;
    answer_.reset();
    reader_.ReplyGetReport(request.id, 0, reply);
    model_.AfterInputReport();
  }

  void HandleKeyboardEvent() {
    uhid_event event{};
    if (!keyboard_.Read(event)) return;
    switch (event.type) {
      case UHID_OUTPUT:
        ++counters_.keyboardRequests;
        break;
      case UHID_GET_REPORT:
        ++counters_.keyboardRequests;
        keyboard_.ReplyGetReport(event.u.get_report.id, EIO, {});
        break;
      case UHID_SET_REPORT:
        ++counters_.keyboardRequests;
        keyboard_.ReplySetReport(event.u.set_report.id, EIO);
        break;
      default:
        break;
    }
  }

  // The card on the reader: typed as the reader's scripts are now, when it has a keyboard.
  void PresentCard() {
    if (!keyboard_.created()) return;
    typing_.Start(model_.scripts, model_.interval, options_.card, Clock::now());
  }

  void TypeDue(Clock::time_point now) {
    const auto reports = typing_.TakeDue(now);
    if (reports.empty()) return;
    for (const auto& report : reports) {
      if (!keyboard_.Input(report)) {
        std::cerr << "reader-sim-uhid: a key report was lost: " << reader_link::ErrnoText(errno)
                  << '\n';
      }
    }
    typing_.Sent(Clock::now());
  }

  // A destroy right after the reply can overtake the caller still waiting for it.
  void ScheduleSwitchIfNeeded() {
    switch_.ScheduleIfChanged(model_.mode(), presented_, Clock::now());
  }

  Options options_;
  SimReaderModel model_;
  Counters counters_;
  UhidNode reader_;
  UhidNode keyboard_;
  SimMode presented_ = SimMode::kGone;
  std::optional<SimReaderModel::Answer> answer_;
  reader_sim::SwitchSchedule switch_;
  reader_sim::CardTyping typing_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (const int* code = std::get_if<int>(&options)) return *code;
  Simulator simulator(std::get<Options>(options));
  return simulator.Run();
}
