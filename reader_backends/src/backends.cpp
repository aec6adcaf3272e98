#include "reader_backends/backends.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "pcsc_link/pcsc_recording.h"
#include "reader_backends/help_format.h"
#include "reader_link/device_table.h"
#include "reader_link/hid.h"
#include "reader_link/regular_file.h"
#include "reader_link/trace.h"
#include "reader_sim/sim_backend.h"

namespace reader_backends {
namespace {

std::unique_ptr<reader_link::Replay> LoadReplay(const std::string& path,
                                                const ReplayStopNotice& replayStopNotice) {
  std::string message = "Cannot replay " + path + ": not a readable file";
  if (auto file = reader_link::OpenRegularFile(path)) {
    std::string error;
    if (auto replay = reader_link::Replay::Open(std::move(file.file), &error)) return replay;
    message = "Recording unreadable at " + error;
  }
  // Nothing has been done yet: a recording that cannot be read is a mistake on the command line.
  if (replayStopNotice) replayStopNotice(message);
  std::cerr << message << '\n';
  std::exit(reader_link::kExitRecordingUnreadable);
}

bool VirtualClockAsked() {
  const char* clock = std::getenv("TB_SIM_CLOCK");
  return clock != nullptr && std::string(clock) == "virtual";
}

// The real waits: a long pause goes through the interrupter, when one is set.
class InterruptibleSleeper final : public reader_link::Sleeper {
 public:
  InterruptibleSleeper(reader_link::Sleeper& inner, std::atomic<PauseInterrupter*>& interrupter)
      : inner_(inner), interrupter_(interrupter) {}
  void SleepMs(std::uint32_t ms) override {
    // The 1 ms pauses between blocks stay precise; an interrupt is looked at between blocks.
    constexpr std::uint32_t kShortestInterruptibleMs = 10;
    PauseInterrupter* interrupter = interrupter_.load();
    if (interrupter == nullptr || ms < kShortestInterruptibleMs) {
      inner_.SleepMs(ms);
      return;
    }
    interrupter->WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
  }

 private:
  reader_link::Sleeper& inner_;
  std::atomic<PauseInterrupter*>& interrupter_;
};

}  // namespace

Backends::Backends(const LinkOptions& options, std::ostream& traceOut,
                   const ReplayStopNotice& replayStopNotice)
    : options_(options), traceOut_(traceOut) {
  // The devices.
  if (!options.replayPath.empty()) {
    replay_ = LoadReplay(options.replayPath, replayStopNotice);
    if (replayStopNotice) {
      replay_->SetStop(
          [replayStopNotice](const std::string& message, int) { replayStopNotice(message); });
    }
    basePcsc_ = pcsc_link::MakeReplayPcscClient(*replay_);
  } else if (options.simulate) {
    std::string error;
    sim_ = StartSimReaders(options, &error);
    if (!sim_) {
      // Nothing has been done yet, and nothing is written: a mistake on the command line.
      if (replayStopNotice) replayStopNotice(error);
      std::cerr << options.program.substr(0, options.program.find(' ')) << ": " << error << '\n';
      std::exit(kExitSimStateUnusable);
    }
    sharedHid_ = sim_.get();
    // A simulated run must not reach the machine's smart-card service.
    basePcsc_ = pcsc_link::MakeAbsentPcscClient();
  } else {
    systemHid_ = reader_link::MakeSystemHidBackend();
    sharedHid_ = systemHid_.get();
    basePcsc_ = pcsc_link::MakeSystemPcscClient();
  }
  // Real waits in both modes, so a simulated download paces like a real one; tests of the
  // simulated readers may ask for a virtual clock. A real reader's pauses are never skipped.
  if (sim_ && VirtualClockAsked()) {
    sharedSleeper_ = &virtualSleeper_;
  } else {
    interruptibleSleeper_ = std::make_unique<InterruptibleSleeper>(realSleeper_, interrupter_);
    sharedSleeper_ = interruptibleSleeper_.get();
  }
  pcsc_ = basePcsc_.get();
  // Layers shared by every channel, innermost first, go here.
  if (!options.recordPath.empty() && !replay_) {
    recorder_ = std::make_unique<reader_link::Recorder>(options.program, options.args);
    recordedPcsc_ = pcsc_link::MakeRecordingPcscClient(std::move(basePcsc_), *recorder_);
    pcsc_ = recordedPcsc_.get();
  }
  main_ = ForChannel({});
  hid_ = main_->hid_;
  sleeper_ = main_->sleeper_;
}

Backends::~Backends() = default;

std::optional<SimulatedTyping> Backends::SimulatedReader(int row) {
  if (!sim_ || row < 0) return std::nullopt;
  std::optional<SimulatedTyping> typing;
  sim_->WithReader(static_cast<std::size_t>(row), [&typing](reader_sim::SimReaderModel& reader) {
    typing = SimulatedTyping{reader.scripts, reader.interval};
  });
  return typing;
}

reader_link::Outcome Backends::SaveSimState() {
  if (!sim_) return reader_link::Outcome::Success({});
  return SaveSimReaders(*sim_, options_);
}

std::unique_ptr<Backends::Channel> Backends::ForChannel(const std::string& tracePrefix, int row) {
  auto channel = std::make_unique<Channel>();
  channel->hid_ = sharedHid_;
  channel->sleeper_ = sharedSleeper_;
  // Next to the devices: a recording holds what crossed the device boundary, and a replay
  // stands in for the devices themselves. Each thread's events carry its row.
  if (replay_) {
    channel->recordedHid_ = reader_link::MakeReplayBackend(*replay_, row);
    channel->recordedSleeper_ = reader_link::MakeReplaySleeper(*replay_, row);
  } else if (recorder_) {
    channel->recordedHid_ = reader_link::MakeRecordingBackend(*sharedHid_, *recorder_, row);
    channel->recordedSleeper_ = reader_link::MakeRecordingSleeper(*sharedSleeper_, *recorder_, row);
  }
  if (channel->recordedHid_) {
    channel->hid_ = channel->recordedHid_.get();
    channel->sleeper_ = channel->recordedSleeper_.get();
  }
  // The trace is outermost: it shows what the program asked for and what it got back.
  if (options_.trace) {
    channel->ownHid_ = reader_link::MakeTracingBackend(*channel->hid_, traceOut_, tracePrefix);
    channel->ownSleeper_ =
        reader_link::MakeTracingSleeper(*channel->sleeper_, traceOut_, tracePrefix);
    channel->hid_ = channel->ownHid_.get();
    channel->sleeper_ = channel->ownSleeper_.get();
  }
  return channel;
}

CLI::Option* AddSimCardOption(CLI::App& app, std::string& uid, const std::string& help) {
  // A card UID as the simulated reader holds it: hex digits, 4 to 10 bytes, as UIDs come.
  const CLI::Validator uidText(
      [](std::string& text) -> std::string {
        const bool hex =
            !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!hex || text.size() % 2 != 0 || text.size() < 8 || text.size() > 20) {
          return "must be 4 to 10 bytes as hex digits, such as 04A1B2C3";
        }
        return {};
      },
      "UID");
  auto* card = app.add_option("--sim-card", uid, help)
                   ->type_name("UID")
                   ->group(kHelpSimulation)
                   ->check(uidText);
  if (auto* simulate = app.get_option_no_throw("--simulate")) card->needs(simulate);
  return card;
}

void AddHistoryOptions(CLI::App& app, LinkOptions& options) {
  auto* historyFile = app.add_option(
      "--history", options.historyPath,
      "Record the actions that change readers into the history FILE (simulated runs too)");
  historyFile->type_name("FILE")->group(kHelpRecording);
  RequireRegularOutput(historyFile);
  app.add_flag("--no-history", options.noHistory,
               "Record nothing in the history or the system's log")
      ->group(kHelpRecording)
      ->excludes(historyFile);
}

history::RecordingChoice RecordingChoiceOf(const LinkOptions& options) {
  return {options.historyPath, options.noHistory, options.simulate, !options.replayPath.empty()};
}

CLI::Option* AddSimulationOptions(CLI::App& app, LinkOptions& options,
                                  const std::string& simulateHelp) {
  const int rows = static_cast<int>(reader_link::kDeviceTableRows);
  auto* simulate =
      app.add_flag("--simulate", options.simulate, simulateHelp)->group(kHelpSimulation);
  // The simulated readers' options say nothing about real ones: alone they are a mistake.
  auto* refuse = app.add_option("--sim-refuse", options.simRefuse,
                                "Simulated reader refuses its N-th output report (counted from 1)")
                     ->type_name("N")
                     ->check(WholeNumber(1, UINT32_MAX))
                     ->group(kHelpSimulation)
                     ->needs(simulate);
  app.add_option("--sim-refuse-reader", options.simRefuseReader,
                 "Only the simulated reader of row R (counted from 1) refuses")
      ->type_name("R")
      ->check(WholeNumber(1, rows))
      ->group(kHelpSimulation)
      ->needs(simulate)
      ->needs(refuse);
  app.add_flag("--sim-stay", options.simStay,
               "Simulated reader ignores the enter-boot-mode command")
      ->group(kHelpSimulation)
      ->needs(simulate);
  auto* readers = app.add_option("--sim-readers", options.simReaders,
                                 "Number of identical simulated readers (1 to 16), each with its "
                                 "own state")
                      ->type_name("N")
                      ->check(WholeNumber(1, rows))
                      ->capture_default_str()
                      ->group(kHelpSimulation)
                      ->needs(simulate);
  app.add_option("--sim-boot", options.simBoot,
                 "Simulated readers of these rows (counted from 1, such as 2,4) start in boot mode")
      ->type_name("R[,R...]")
      ->delimiter(',')
      ->check(WholeNumber(1, rows))
      ->group(kHelpSimulation)
      ->needs(simulate);
  app.add_flag("--sim-no-location", options.simNoLocation,
               "Simulated readers are listed without a location")
      ->group(kHelpSimulation)
      ->needs(simulate);
  // A row past the last simulated reader names none: the option would silently do nothing.
  app.parse_complete_callback([&options, readers] {
    options.simReadersGiven = readers->count() > 0;
    std::vector<std::pair<const char*, int>> named = {
        {"--sim-refuse-reader", options.simRefuseReader}};
    for (const int row : options.simBoot) named.emplace_back("--sim-boot", row);
    for (const auto& [name, row] : named) {
      if (row > options.simReaders) {
        throw CLI::ValidationError(name, "there is no simulated reader " + std::to_string(row) +
                                             " (--sim-readers is " +
                                             std::to_string(options.simReaders) + ")");
      }
    }
  });
  return simulate;
}

std::unique_ptr<Backends> MakeBackends(const LinkOptions& options, std::ostream& traceOut,
                                       const ReplayStopNotice& replayStopNotice) {
  return std::unique_ptr<Backends>(new Backends(options, traceOut, replayStopNotice));
}

}  // namespace reader_backends
