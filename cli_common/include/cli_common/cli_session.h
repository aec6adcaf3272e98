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
#include "reader_backends/backends.h"
#include "reader_backends/help_format.h"
#include "reader_link/accepted_ids.h"
#include "reader_link/discovery.h"
#include "reader_link/hid.h"
#include "reader_link/outcome.h"
#include "reader_link/sleeper.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace cli_common {

// Exit codes shared by both command-line programs.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct GlobalOptions : reader_backends::LinkOptions {
  // Standard output holds JSON only (--json): a replay that stops says so as JSON there too.
  bool json = false;
  std::string readerName;
  bool readerNameGiven = false;
  int readerIndex = 0;
  std::string readerPort;  // choose the row plugged in there; empty: not given
};

void AddGlobalOptions(CLI::App& app, GlobalOptions& options);

// Names the commands --json is for, in its --help line; the usage error of a command it is not
// for says the same words (JsonIsFor).
void DescribeJson(CLI::App& app, std::string_view commands);
std::string JsonIsFor(std::string_view commands);

// Notes the program and its command line for a recording's header; --record and its FILE
// are left out, so the line replays as it is.
void RememberCommandLine(GlobalOptions& options, std::string program, int argc, char** argv);

using reader_backends::RequireFileName;
// The same for a file the run reads; a recording or state file naming it is a usage error too
// (AddGlobalOptions checks that once the whole command line is parsed).
void RequireInputFile(CLI::Option* option);
using reader_backends::RequireRegularOutput;

// What one command-line run talks through: the devices reader_backends::MakeBackends puts together.
class Session {
 public:
  Session(const GlobalOptions& options, std::ostream& traceOut);
  // Writes the simulated readers' state file when one was asked for and End has not.
  ~Session();
  // The run's end: writes the simulated readers' state file when one was asked for (not after
  // a usage error, exit code 2: such a run changed no reader), and the recording (--record),
  // with the run's standard output and exit code. A failed write is
  // named on standard error and turns a successful exit code into a failure. A replay with
  // recorded events left over ends with exit code 3.
  int End(int exitCode);

  reader_link::HidBackend& backend() { return backends_->hid(); }
  reader_link::Sleeper& sleeper() { return backends_->sleeper(); }
  pcsc_link::PcscClient& pcsc() { return backends_->pcsc(); }
  // See reader_backends::Backends::simulated and SimulatedReader.
  bool simulated() const { return backends_->simulated(); }
  std::optional<reader_backends::SimulatedTyping> SimulatedReader(int row) {
    return backends_->SimulatedReader(row);
  }
  // The options that make the same simulated readers again (empty on real devices).
  std::vector<std::string> SameSimReadersArgs() const {
    return reader_backends::SameSimReadersArgs(options_);
  }
  // The run's recording (--record) or the recording it replays (--replay), else nullptr.
  reader_link::Recorder* recorder() { return backends_->recorder(); }
  reader_link::Replay* replay() { return backends_->replay(); }
  // See reader_backends::Backends::InterruptPauses.
  void InterruptPauses(reader_backends::PauseInterrupter* interrupter) {
    backends_->InterruptPauses(interrupter);
  }

  // The reader box as the options set it: --reader picks the first row with that name,
  // --reader-port the row at that location (no such row leaves typed text with no
  // selection), otherwise --reader-index.
  reader_link::ReaderChoice Choose(const reader_link::DeviceTable& table) const;
  // After a run that failed: when the reader the options chose is not in the table, says on
  // `err` which choice found none (or that no reader is listed at all) and that `list` shows
  // the readers. Says nothing when the choice found its row.
  void ExplainMissingReader(std::ostream& err, std::string_view program,
                            const reader_link::DeviceTable& table) const;

  // What the thread of one row of a fleet run talks through: the same devices and waits,
  // with each trace line prefixed by the row and a tab.
  class RowChannel {
   public:
    reader_link::HidBackend& backend() { return channel_->hid(); }
    reader_link::Sleeper& sleeper() { return channel_->sleeper(); }

   private:
    friend class Session;
    std::unique_ptr<reader_backends::Backends::Channel> channel_;
  };
  std::unique_ptr<RowChannel> ForRow(int row);

 private:
  GlobalOptions options_;
  std::unique_ptr<reader_backends::Backends> backends_;
  bool stateWritten_ = false;
  bool recordingDone_ = false;
  // While recording, standard output goes through a copy into the recording.
  std::unique_ptr<std::streambuf> outputTee_;
  std::streambuf* standardOutput_ = nullptr;
};

// Takes the character set from the environment, so product strings that are not ASCII
// convert; falls back to UTF-8 when the environment names none that carries them.
void UseEnvironmentLocale();

// Output nobody reads any more must not end an action half-way: it is dropped, and the exit
// code still tells the outcome.
void KeepRunningWhenOutputCloses();

// Prints the outcome's status message as the last line and maps it to the exit code.
int Finish(std::ostream& out, const reader_link::Outcome& outcome);

// The system's reason of an outcome, when it has one, as "PROGRAM: REASON" on its own line:
// standard output keeps the status message as its last line.
void PrintReason(std::ostream& err, std::string_view program, const reader_link::Outcome& outcome);

// Names every reader refused for lack of permission, on standard error and in the output.
void ReportPermissionDenied(std::string_view program, const reader_link::DiscoveryNotes& notes,
                            std::ostream& out, std::ostream& err);

// The list command of both programs: one `kind<TAB>name<TAB>location` line per row, then the
// discovery message; returns the exit code.
int PrintReaderList(std::ostream& out, const reader_link::DeviceTable& table);

// The doctor command of both programs: every check, as text (one line each, the fix below a
// warn or fail) or as a JSON array, then the session's End; 0 when nothing failed, 1 otherwise
// (or what End makes of it). The program's profile says what it checks.
// `more` are the program's own checks, listed after the shared ones.
int RunDoctor(Session& session, const reader_link::ProgramProfile& profile,
              const std::optional<diagnostics::PcscFacts>& pcsc, bool json, std::ostream& out,
              const std::vector<diagnostics::Check>& more = {});

// Runs `run(row)` for every row at once, each on a thread of its own (in the calling thread
// when no thread can be started), and returns when all have ended.
void ForEveryRowAtOnce(const std::vector<int>& rows, const std::function<void(int row)>& run);

// Runs a CLI11 parse, mapping --help to 0 and any usage error to 2; returns -1 to go on. Under
// --json a usage error also ends standard output with one JSON object (see EndEarly).
int ParseOrExit(CLI::App& app, int argc, char** argv);

// Whether the command line asks for JSON output: --json anywhere before a "--".
bool JsonAsked(int argc, char** argv);

// The one JSON object a --json run prints when it ends before any reader is reached:
// {"ok": false, "message": ..., "reason": ...}, the reason only when there is one.
std::string EarlyEndJson(const reader_link::Outcome& outcome);

// A run that ends before any reader is reached: the status message as the last line of
// standard output, or under --json the object above; the system's reason on standard error
// as PrintReason says it. Returns the exit code as Finish does.
int EndEarly(std::ostream& out, std::ostream& err, std::string_view program,
             const reader_link::Outcome& outcome, bool json);

// A usage error found after parsing: "PROGRAM: MESSAGE" on standard error and, under --json,
// the object above on standard output. Returns 2.
int UsageError(std::string_view program, std::string_view message, bool json);

}  // namespace cli_common
