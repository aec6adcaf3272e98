#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/checks.h"
#include "diagnostics/gather.h"
#include "reader_link/device_table.h"
#include "reader_link/hid.h"
#include "reader_link/recording.h"
#include "reader_link/sleeper.h"
#include "reader_sim/sim_backend.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace cli_common {

// Exit codes shared by both command-line programs.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct GlobalOptions {
  bool simulate = false;
  bool trace = false;
  bool json = false;  // list and every-reader runs print JSON
  std::uint32_t simRefuse = 0;
  int simRefuseReader = 0;  // 1-based row of the reader that refuses; 0: every reader
  bool simStay = false;
  int simReaders = 1;
  int simBoot = 0;           // 1-based row of the reader that starts in boot mode; 0: none
  std::string simStatePath;  // written with every simulated reader's state at the end
  std::string readerName;
  bool readerNameGiven = false;
  int readerIndex = 0;
  std::string readerPort;  // choose the row plugged in there; empty: not given
  std::string recordPath;  // write the run's device traffic there; empty: not given
  std::string replayPath;  // take the devices from this recording; empty: not given
  // What a recording names in its header: the program with its version, the command line.
  std::string program;
  std::vector<std::string> args;
};

void AddGlobalOptions(CLI::App& app, GlobalOptions& options);

// Notes the program and its command line for a recording's header; --record and its FILE
// are left out, so the line replays as it is.
void RememberCommandLine(GlobalOptions& options, std::string program, int argc, char** argv);

// A FILE option given as an empty text is a usage error, not "no file given".
void RequireFileName(CLI::Option* option);

// What one command-line run talks through: the backend (simulated or the system's), optionally
// traced, and the sleeper.
class Session {
 public:
  Session(const GlobalOptions& options, std::ostream& traceOut);
  // Writes the simulated readers' state file when one was asked for and End has not.
  ~Session();
  // The run's end: writes the simulated readers' state file when one was asked for. A failed
  // write is named on standard error and turns a successful exit code into a failure.
  int End(int exitCode);

  reader_link::HidBackend& backend() { return *backend_; }
  reader_link::Sleeper& sleeper() { return *sleeper_; }
  reader_sim::SimBackend* sim() { return sim_.get(); }
  // Set with --record and with --replay, for the PC/SC client to be recorded or replayed too.
  reader_link::Recorder* recorder() { return recorder_.get(); }
  reader_link::Replay* replay() { return replay_.get(); }

  // The reader box as the options set it: --reader picks the first row with that name,
  // --reader-port the row at that location (no such row leaves typed text with no
  // selection), otherwise --reader-index.
  reader_link::ReaderChoice Choose(const reader_link::DeviceTable& table) const;

  // What the thread of one row of a fleet run talks through: the same devices and waits,
  // with each trace line prefixed by the row and a tab.
  class RowChannel {
   public:
    reader_link::HidBackend& backend() { return *backend_; }
    reader_link::Sleeper& sleeper() { return *sleeper_; }

   private:
    friend class Session;
    std::unique_ptr<reader_link::HidBackend> recorded_;
    std::unique_ptr<reader_link::Sleeper> recordedSleeper_;
    std::unique_ptr<reader_link::HidBackend> traced_;
    std::unique_ptr<reader_link::Sleeper> tracedSleeper_;
    reader_link::HidBackend* backend_ = nullptr;
    reader_link::Sleeper* sleeper_ = nullptr;
  };
  std::unique_ptr<RowChannel> ForRow(int row);

 private:
  // The recording's row of the program's own thread; a fleet run's rows count from 0.
  static constexpr int kMainThread = -1;
  // The row's devices and waits, recorded or replayed when asked.
  void Stack(int row, std::unique_ptr<reader_link::HidBackend>& backendHolder,
             std::unique_ptr<reader_link::Sleeper>& sleeperHolder,
             reader_link::HidBackend*& backend, reader_link::Sleeper*& sleeper);

  GlobalOptions options_;
  std::ostream& traceOut_;
  reader_link::HidBackend* untraced_ = nullptr;
  reader_link::HidBackend* device_ = nullptr;  // the simulated or the system's, never wrapped
  std::unique_ptr<reader_sim::SimBackend> sim_;
  std::unique_ptr<reader_link::HidBackend> systemHid_;
  std::unique_ptr<reader_link::HidBackend> traced_;
  reader_link::HidBackend* backend_ = nullptr;
  reader_link::PreciseSleeper realSleeper_;
  std::unique_ptr<reader_link::Sleeper> tracedSleeper_;
  reader_link::Sleeper* sleeper_ = nullptr;
  bool stateWritten_ = false;
  std::unique_ptr<reader_link::Recorder> recorder_;
  std::unique_ptr<reader_link::Replay> replay_;
  std::unique_ptr<reader_link::HidBackend> recorded_;
  std::unique_ptr<reader_link::Sleeper> recordedSleeper_;
  reader_link::Sleeper* untracedSleeper_ = nullptr;
  std::unique_ptr<std::streambuf> outputTee_;
  std::streambuf* standardOutput_ = nullptr;
  bool recordingWritten_ = false;
};

// Takes the character set from the environment, so product strings that are not ASCII
// convert; falls back to UTF-8 when the environment names none that carries them.
void UseEnvironmentLocale();

// Prints the final status message as the last line and maps it to the exit code.
int Finish(std::ostream& out, std::string_view message, std::string_view successMessage);

// Names every reader refused for lack of permission, on standard error and in the output.
void ReportPermissionDenied(std::string_view program, const reader_link::DiscoveryNotes& notes,
                            std::ostream& out, std::ostream& err);

// The list command of both programs: one `kind<TAB>name<TAB>location` line per row, then the
// discovery message; returns the exit code.
int PrintReaderList(std::ostream& out, const reader_link::DeviceTable& table);

// The doctor command of both programs: every check, as text (one line each, the fix below a
// warn or fail) or as a JSON array; 0 when nothing failed, 1 otherwise.
int RunDoctor(Session& session, const diagnostics::GatherOptions& gather,
              const std::optional<diagnostics::PcscFacts>& pcsc, bool json, std::ostream& out);

// Runs `run(row)` for every row at once, each on a thread of its own (in the calling thread
// when no thread can be started), and returns when all have ended.
void ForEveryRowAtOnce(const std::vector<int>& rows, const std::function<void(int row)>& run);

// Runs a CLI11 parse, mapping --help to 0 and any usage error to 2; returns -1 to go on.
int ParseOrExit(CLI::App& app, int argc, char** argv);

}  // namespace cli_common
