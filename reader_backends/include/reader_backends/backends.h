#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/action_row.h"
#include "pcsc_link/pcsc_client.h"
#include "reader_backends/sim_readers.h"
#include "reader_link/hid.h"
#include "reader_link/recording.h"
#include "reader_link/sleeper.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace reader_sim {
class SimBackend;
}

namespace reader_backends {

// What decides which devices a program talks to and how the traffic is watched: the same in
// both command-line programs and both windows.
struct LinkOptions {
  bool simulate = false;
  bool trace = false;
  std::uint32_t simRefuse = 0;
  int simRefuseReader = 0;  // 1-based row of the reader that refuses; 0: every reader
  bool simStay = false;
  int simReaders = 1;
  bool simReadersGiven = false;  // --sim-readers was on the command line
  std::vector<int> simBoot;      // 1-based rows of the readers that start in boot mode
  bool simNoLocation = false;    // the simulated readers are listed without a location
  // The simulated readers are read from FILE when it is there, and written into it at the end.
  std::string simStatePath;
  std::string recordPath;   // the run's device traffic is recorded (written by the caller)
  std::string replayPath;   // the devices are this recording's; empty: not given
  std::string historyPath;  // --history: the database this run records into
  bool noHistory = false;   // --no-history
  // What a recording names in its header: the program with its version, the command line.
  std::string program;
  std::vector<std::string> args;
};

// --sim-card UID (4 to 10 bytes as hex digits, with --simulate): the card the simulated reader
// is presented when a watch starts.
CLI::Option* AddSimCardOption(CLI::App& app, std::string& uid, const std::string& help);
// --history FILE and --no-history, under the recording's heading: every program that changes
// readers takes them.
void AddHistoryOptions(CLI::App& app, LinkOptions& options);
// What decides where the run records: --history, --no-history, --simulate, --replay.
history::RecordingChoice RecordingChoiceOf(const LinkOptions& options);

// A --sim-state file that cannot be used ends the run as any usage error does.
inline constexpr int kExitSimStateUnusable = 2;

// --simulate and the --sim-* options that shape the simulated readers; returns --simulate.
CLI::Option* AddSimulationOptions(CLI::App& app, LinkOptions& options,
                                  const std::string& simulateHelp);

// Ends long pauses before their time (brennor-cli's interrupts during a download).
class PauseInterrupter {
 public:
  virtual ~PauseInterrupter() = default;
  // Waits until `deadline`, unless the pause is to end sooner: then it returns at once.
  virtual void WaitUntil(std::chrono::steady_clock::time_point deadline) = 0;
};

// Called with the message when a recording to replay cannot be read, or when its replay stops
// half-way, before the message goes to standard error: a program whose standard output has a
// form of its own (JSON) ends it there.
using ReplayStopNotice = std::function<void(const std::string& message)>;

// The devices of one run, put together from the options: the HID backend, the sleeper and the
// PC/SC client, each wrapped by the same decorators in the same order.
class Backends {
 public:
  ~Backends();
  Backends(const Backends&) = delete;
  Backends& operator=(const Backends&) = delete;

  reader_link::HidBackend& hid() { return *hid_; }
  reader_link::Sleeper& sleeper() { return *sleeper_; }
  pcsc_link::PcscClient& pcsc() { return *pcsc_; }
  // Whether the readers are simulated ones (in this process).
  bool simulated() const { return sim_ != nullptr; }
  // What the simulated reader of `row` (counted from 0) types a card with; nullopt on real
  // devices or when there is no such reader.
  std::optional<SimulatedTyping> SimulatedReader(int row);
  // Writes the simulated readers' state file when one was asked for (see SaveSimReaders).
  reader_link::Outcome SaveSimState();
  // The run's recording (--record) or the recording it replays (--replay), else nullptr.
  reader_link::Recorder* recorder() { return recorder_.get(); }
  reader_link::Replay* replay() { return replay_.get(); }

  // From now on (until called with nullptr) every real pause of 10 ms or more, on any thread,
  // waits through `interrupter`; a recording or trace still shows the pause asked for.
  void InterruptPauses(PauseInterrupter* interrupter) { interrupter_.store(interrupter); }

  // The same devices and waits for one thread of an every-reader run, each trace line
  // starting with `tracePrefix`; `row` tags its events in a recording (-1: the program's own
  // thread).
  class Channel {
   public:
    reader_link::HidBackend& hid() { return *hid_; }
    reader_link::Sleeper& sleeper() { return *sleeper_; }

   private:
    friend class Backends;
    std::unique_ptr<reader_link::HidBackend> ownHid_;
    std::unique_ptr<reader_link::Sleeper> ownSleeper_;
    std::unique_ptr<reader_link::HidBackend> recordedHid_;
    std::unique_ptr<reader_link::Sleeper> recordedSleeper_;
    reader_link::HidBackend* hid_ = nullptr;
    reader_link::Sleeper* sleeper_ = nullptr;
  };
  std::unique_ptr<Channel> ForChannel(const std::string& tracePrefix, int row = -1);

 private:
  friend std::unique_ptr<Backends> MakeBackends(const LinkOptions& options, std::ostream& traceOut,
                                                const ReplayStopNotice& replayStopNotice);
  Backends(const LinkOptions& options, std::ostream& traceOut,
           const ReplayStopNotice& replayStopNotice);

  LinkOptions options_;
  std::ostream& traceOut_;
  // The devices themselves: simulated, or the system's.
  std::unique_ptr<reader_sim::SimBackend> sim_;
  std::unique_ptr<reader_link::HidBackend> systemHid_;
  std::unique_ptr<pcsc_link::PcscClient> basePcsc_;
  std::unique_ptr<pcsc_link::PcscClient> recordedPcsc_;
  reader_link::PreciseSleeper realSleeper_;
  reader_link::VirtualSleeper virtualSleeper_;
  std::atomic<PauseInterrupter*> interrupter_{nullptr};
  std::unique_ptr<reader_link::Sleeper> interruptibleSleeper_;
  std::unique_ptr<reader_link::Recorder> recorder_;
  std::unique_ptr<reader_link::Replay> replay_;
  // The layers every channel shares (all but the trace, whose prefix differs per channel).
  reader_link::HidBackend* sharedHid_ = nullptr;
  reader_link::Sleeper* sharedSleeper_ = nullptr;
  pcsc_link::PcscClient* pcsc_ = nullptr;
  // The outermost layer of the run's own channel.
  std::unique_ptr<Channel> main_;
  reader_link::HidBackend* hid_ = nullptr;
  reader_link::Sleeper* sleeper_ = nullptr;
};

// Simulated readers with the --sim-* faults (started as StartSimReaders says: a state file
// that cannot be used ends the program with a usage error, exit code 2), or the system's HID
// devices and smart-card service; traced to `traceOut` when asked. Simulated runs wait in real time
// unless the environment holds TB_SIM_CLOCK=virtual (for tests); real devices always do.
std::unique_ptr<Backends> MakeBackends(const LinkOptions& options, std::ostream& traceOut,
                                       const ReplayStopNotice& replayStopNotice = {});

}  // namespace reader_backends
