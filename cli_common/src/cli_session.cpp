/*
 * Carries a command-line run from its options to its exit code. AddGlobalOptions binds the shared
 * options to a GlobalOptions, ParseOrExit fills it and triggers the check for colliding files, and
 * a Session then builds the backends from it, chooses readers and writes the state file and
 * recording at the end. While a recorder is active the session swaps the buffer of std::cout, so
 * text printed there by any code is recorded too. Session::End should get the real exit code,
 * because the recording stores it; the destructor only falls back on success.
 */
#include "cli_common/cli_session.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <system_error>
#include <thread>

#include "reader_backends/help_format.h"
#include "reader_link/native_text.h"
#include "reader_link/product_string.h"
#include "reader_link/shown_text.h"

namespace cli_common {

namespace {

// The name of the validator that marks an option as a file the run reads.
constexpr const char* kInputFile = "input FILE";

using reader_backends::NotEmpty;

// get_validator throws OptionNotFound when the option has no validator of that name, so the
// exception is the ordinary "no" here, not an error.
bool IsInputFile(CLI::Option* option) {
  try {
    option->get_validator(kInputFile);
    return true;
  } catch (const CLI::OptionNotFound&) {
    return false;
  }
}

// The files the parsed command line reads: options marked by RequireInputFile.
std::vector<std::string> InputFiles(CLI::App& app) {
  std::vector<std::string> inputs;
  const auto collect = [&inputs](CLI::App& from) {
    for (CLI::Option* option : from.get_options()) {
      // count() is 0 for an option that was not typed, so only files named on this command line
      // are collected.
      if (option->count() == 0 || !IsInputFile(option)) continue;
      for (const std::string& value : option->results()) inputs.push_back(value);
    }
  };
  collect(app);
  // Without a filter get_subcommands gives only the subcommands that were parsed. Their options
  // are looked at one level deep; subcommands of subcommands are not visited.
  for (CLI::App* sub : app.get_subcommands()) collect(*sub);
  return inputs;
}

// The same file, whether it is there yet or not.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  const auto nativeA = reader_link::NativePath(a);
  const auto nativeB = reader_link::NativePath(b);
  // equivalent compares the files themselves and so sees through links, but it cannot answer for
  // files that are not there. The fallback compares the paths with their existing part resolved:
  // if the directory out exists, out/a and out/../out/a come out equal although a does not exist
  // yet.
  if (std::filesystem::equivalent(nativeA, nativeB, error)) return true;
  const auto canonicalA = std::filesystem::weakly_canonical(nativeA, error);
  // A path that cannot be resolved counts as a different file, so doubt does not refuse the run.
  if (error) return false;
  // The right side of && is read after the call on the left has set error, so a failure on the
  // second path also gives false.
  return canonicalA == std::filesystem::weakly_canonical(nativeB, error) && !error;
}

// A recording or state file that is one of the run's own inputs would replace it at the end,
// and the two written into one file would leave only the last.
void RefuseOutputsOntoInputs(CLI::App& app, const GlobalOptions& options) {
  // An empty path means the option was not given. Without this test two absent options would be
  // compared with each other.
  if (!options.recordPath.empty() && !options.simStatePath.empty() &&
      SameFile(options.recordPath, options.simStatePath)) {
    throw CLI::ValidationError("--sim-state", "the same file as --record");
  }
  const std::vector<std::string> inputs = InputFiles(app);
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--record", &options.recordPath}, {"--sim-state", &options.simStatePath}};
  for (const auto& [name, path] : outputs) {
    if (path->empty()) continue;
    for (const std::string& input : inputs) {
      // An output that does not exist yet has nothing to lose, so the existence-based comparison
      // is enough here. The error overload turns a missing file into false instead of an
      // exception.
      std::error_code error;
      if (std::filesystem::equivalent(reader_link::NativePath(*path),
                                      reader_link::NativePath(input), error)) {
        throw CLI::ValidationError(name, *path + " is a file this run reads; it would be replaced");
      }
    }
  }
}

}  // namespace

// The validator does two jobs: it refuses an empty value, and its name is the mark IsInputFile
// looks for. An option that reads a file but skips this call is left out of the collision check.
void RequireInputFile(CLI::Option* option) {
  option->check(NotEmpty("FILE names no file", kInputFile));
}

// The options are bound by reference and captured in callbacks, so both app and options must stay
// alive until parsing is over.
void AddGlobalOptions(CLI::App& app, GlobalOptions& options) {
  auto* simulate = reader_backends::AddSimulationOptions(
      app, options, "Use the simulated reader instead of real HID devices");
  app.add_flag("--trace", options.trace, "Write every HID report and pause to standard error")
      ->group(reader_backends::kHelpOutput);
  // Each program names the commands its JSON output is for (JsonCommands).
  app.add_flag("--json", options.json, "Print JSON on standard output")
      ->group(reader_backends::kHelpOutput);
  // needs ties this option to the one that turns simulation on: the parser refuses --sim-state
  // alone.
  auto* state = app.add_option("--sim-state", options.simStatePath,
                               "Start the simulated readers as FILE holds them, when it is there, "
                               "and write their state into it when the program ends")
                    ->type_name("FILE")
                    ->group(reader_backends::kHelpSimulation)
                    ->needs(simulate);
  // Refused before anything is done, rather than after a whole action has run.
  RequireRegularOutput(state);
  // A callback instead of a plain binding, because readerNameGiven has to be set along with the
  // name. Choose and ExplainMissingReader test that flag, not the text.
  auto* name = app.add_option_function<std::string>(
      "--reader",
      [&options](const std::string& value) {
        options.readerName = value;
        options.readerNameGiven = true;
      },
      "Choose the reader by product name");
  name->type_name("NAME")->group(reader_backends::kHelpReaderChoice);
  name->check(NotEmpty("NAME names no reader", ""));
  auto* index = app.add_option("--reader-index", options.readerIndex,
                               "Choose the reader by its row in the list (default 0)")
                    ->type_name("I")
                    ->group(reader_backends::kHelpReaderChoice)
                    ->check(reader_backends::WholeNumber(0));
  auto* record = app.add_option("--record", options.recordPath,
                                "Write every device exchange and pause of this run into FILE")
                     ->type_name("FILE")
                     ->group(reader_backends::kHelpRecording);
  RequireRegularOutput(record);
  auto* replay = app.add_option("--replay", options.replayPath,
                                "Take the readers from a recording made with --record FILE")
                     ->type_name("FILE")
                     ->group(reader_backends::kHelpRecording);
  RequireInputFile(replay);
  // CLI11's own ExistingFile, in the same words, through the wide calls on Windows.
  replay->check(CLI::Validator(
      [](std::string& path) -> std::string {
        std::error_code error;
        const auto status = std::filesystem::status(reader_link::NativePath(path), error);
        if (!std::filesystem::exists(status)) return "File does not exist: " + path;
        if (std::filesystem::is_directory(status)) return "File is actually a directory: " + path;
        return {};
      },
      "FILE"));
  // A run either makes a recording or plays one back, not both.
  record->excludes(replay);
  auto* port = app.add_option("--reader-port", options.readerPort,
                              "Choose the reader by where it is plugged in (list's third column)")
                   ->type_name("LOC")
                   ->group(reader_backends::kHelpReaderChoice);
  port->check(NotEmpty("LOCATION names no reader", ""));
  // Name, index and location exclude one another. CLI11 applies excludes in both directions, so
  // the three pairs need just these three calls.
  name->excludes(index);
  port->excludes(name)->excludes(index);
  reader_backends::AddHistoryOptions(app, options);
  // The final callback runs once everything is parsed, when the files of the subcommands are known
  // too. The ValidationError it may throw is a ParseError, so ParseOrExit reports it like any
  // other usage error.
  app.final_callback([&app, &options] { RefuseOutputsOntoInputs(app, options); });
}

namespace {

// Standard output of a JSON run holds JSON when its recording cannot be replayed, or its
// replay stops half-way, too.
reader_backends::ReplayStopNotice ReplayStopNoticeOf(const GlobalOptions& options) {
  // In text mode there is no JSON to complete, so the notice stays empty. The lambda below
  // captures nothing and does not depend on the options staying alive.
  if (!options.json) return {};
  return [](const std::string& message) {
    std::cout << EarlyEndJson(
        reader_link::Outcome::Failure(reader_link::FailureKind::kBadInput, message));
    std::cout.flush();
  };
}

// Passes standard output on unchanged and hands a copy of every byte to the recorder.
class OutputTee final : public std::streambuf {
 public:
  OutputTee(std::streambuf* inner, reader_link::Recorder& recorder)
      : inner_(inner), recorder_(recorder) {}

 protected:
  // This buffer sets up no put area, so single characters arrive here and blocks arrive in xsputn;
  // both must record, or bytes would be missing. An eof argument carries no character, and not_eof
  // reports success for it.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    recorder_.Output(std::string_view(&ch, 1));
    return inner_->sputc(ch);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // The copy is taken before the write, so the recording also holds bytes that the inner buffer
    // then fails to take.
    recorder_.Output(std::string_view(s, static_cast<std::size_t>(n)));
    return inner_->sputn(s, n);
  }
  int sync() override { return inner_->pubsync(); }

 private:
  std::streambuf* inner_;
  reader_link::Recorder& recorder_;
};

}  // namespace

void RememberCommandLine(GlobalOptions& options, std::string program, int argc, char** argv) {
  options.program = std::move(program);
  options.args.clear();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--record" && i + 1 < argc) {
      ++i;
      continue;
    }
    if (arg.starts_with("--record=")) continue;
    options.args.emplace_back(arg);
  }
}

Session::Session(const GlobalOptions& options, std::ostream& traceOut)
    : options_(options),
      backends_(reader_backends::MakeBackends(options, traceOut, ReplayStopNoticeOf(options))) {
  // Only a recording run redirects std::cout. The saved buffer also serves as the mark by which
  // the destructor knows that there is something to put back.
  if (reader_link::Recorder* recorder = backends_->recorder()) {
    standardOutput_ = std::cout.rdbuf();
    outputTee_ = std::make_unique<OutputTee>(standardOutput_, *recorder);
    std::cout.rdbuf(outputTee_.get());
  }
}

// End comes first so that a run which left early still writes its files; after an explicit End it
// does nothing more. The old buffer must be back before outputTee_ is destroyed with the members,
// or std::cout would keep a dangling pointer.
Session::~Session() {
  End(kExitSuccess);
  if (standardOutput_ != nullptr) std::cout.rdbuf(standardOutput_);
}

// Each of the two halves has its own flag and runs once, so a later call just returns the code it
// is given. A failed write turns success into kExitFailure but leaves another code as it is. The
// returned code can differ from the argument, so callers should pass on the result.
int Session::End(int exitCode) {
  if (!stateWritten_) {
    stateWritten_ = true;
    // A usage error leaves the state file as it was: nothing is saved, and that counts as a
    // success here.
    const reader_link::Outcome written =
        exitCode == kExitUsage ? reader_link::Outcome::Success({}) : backends_->SaveSimState();
    if (!written.ok) {
      std::cerr << "Cannot write the simulated readers' state: " << options_.simStatePath << ": "
                << written.reason << '\n';
      if (exitCode == kExitSuccess) exitCode = kExitFailure;
    }
  }
  if (recordingDone_) return exitCode;
  recordingDone_ = true;
  // A replay with exchanges left over differs from the recorded run, so its code replaces even an
  // earlier failure. Flushing first puts the program's own output ahead of the message.
  if (reader_link::Replay* replay = backends_->replay()) {
    if (const std::string leftover = replay->Leftover(); !leftover.empty()) {
      std::cout.flush();
      std::cerr << leftover << '\n';
      exitCode = reader_link::kExitReplayDiffers;
    }
  }
  if (const reader_link::Recorder* recorder = backends_->recorder()) {
    std::cout.flush();
    // The text is built with the code as it stands now, after the state file had its chance to
    // change it. A failure to write the recording itself can only show in the returned code.
    const reader_link::Outcome written =
        reader_link::WriteFileWhole(options_.recordPath, recorder->Text(exitCode));
    if (!written.ok) {
      std::cerr << "Cannot write the recording: " << options_.recordPath << ": " << written.reason
                << '\n';
      if (exitCode == kExitSuccess) exitCode = kExitFailure;
    }
  }
  return exitCode;
}

std::unique_ptr<Session::RowChannel> Session::ForRow(int row) {
  auto channel = std::make_unique<RowChannel>();
  // Row 2 passes the text "2" with a tab, and the number 2.
  channel->channel_ = backends_->ForChannel(std::to_string(row) + '\t', row);
  return channel;
}

// Tries the name, then the location, then the index; the first one given decides, with no falling
// back to the next. Among equal names or locations the lowest row wins. A name or location that is
// not found comes back as typed, with index -1.
reader_link::ReaderChoice Session::Choose(const reader_link::DeviceTable& table) const {
  if (options_.readerNameGiven) {
    // HID rows hold narrowed product strings: the typed name is narrowed the same way.
    const std::string narrowed = reader_link::NarrowTypedName(options_.readerName);
    for (int i = 0; i < table.count; ++i) {
      const auto& row = table.rows[i];
      const std::string& wanted =
          row.kind == reader_link::kKindHid ? narrowed : options_.readerName;
      if (row.productName == wanted) return {row.productName, i};
    }
    return {options_.readerName, -1};
  }
  if (!options_.readerPort.empty()) {
    for (int i = 0; i < table.count; ++i) {
      if (table.rows[i].location == options_.readerPort) return {table.rows[i].productName, i};
    }
    return {options_.readerPort, -1};
  }
  // With three rows the indexes 0 to 2 pass. The check must come before the access, since the
  // index comes from the command line and the table may be empty.
  if (options_.readerIndex >= 0 && options_.readerIndex < table.count) {
    return {table.rows[options_.readerIndex].productName, options_.readerIndex};
  }
  return {};
}

// Makes the same choice again on the same table and stays silent if it succeeds. The branches
// follow the order in Choose, so the message names the option that really decided. The empty table
// comes first, because then no option could have matched.
void Session::ExplainMissingReader(std::ostream& err, std::string_view program,
                                   const reader_link::DeviceTable& table) const {
  if (Choose(table).selectedIndex >= 0) return;
  const std::string list = "; `" + std::string(program) + " list` shows ";
  err << program << ": ";
  if (table.count == 0) {
    err << "no reader is listed" << list << "the readers found and `" << program
        << " doctor` says why one is missing\n";
  } else if (options_.readerNameGiven) {
    err << "no reader is named \"" << reader_link::EscapeForTerminal(options_.readerName) << '"'
        << list << "the readers and their names\n";
  } else if (!options_.readerPort.empty()) {
    err << "no reader is at location " << reader_link::EscapeForTerminal(options_.readerPort)
        << list << "the readers and their locations\n";
  } else {
    err << "no reader is in row " << options_.readerIndex << list << "the readers, row 0 first\n";
  }
  err.flush();
}

// get_option throws when --json is not there, so AddGlobalOptions must have run on this app
// before.
void DescribeJson(CLI::App& app, std::string_view commands) {
  app.get_option("--json")->description("Print JSON on standard output (for " +
                                        std::string(commands) + ")");
}

std::string JsonIsFor(std::string_view commands) {
  return "--json is for " + std::string(commands);
}

int Finish(std::ostream& out, const reader_link::Outcome& outcome) {
  out << outcome.message << '\n';
  out.flush();
  return outcome.ok ? kExitSuccess : kExitFailure;
}

void PrintReason(std::ostream& err, std::string_view program, const reader_link::Outcome& outcome) {
  if (outcome.reason.empty()) return;
  // A replayed reason is a recording's text.
  err << program << ": " << reader_link::EscapeForTerminal(outcome.reason) << '\n';
  err.flush();
}

// Each hint goes out twice: with the program name on err, and bare on out.
void ReportPermissionDenied(std::string_view program, const reader_link::DiscoveryNotes& notes,
                            std::ostream& out, std::ostream& err) {
  for (const auto& node : notes.permissionDenied) {
    const auto hint = reader_link::PermissionDeniedHint(node);
    err << program << ": " << hint << '\n';
    out << hint << '\n';
  }
}

int PrintReaderList(std::ostream& out, const reader_link::DeviceTable& table) {
  for (int i = 0; i < table.count; ++i) {
    const auto& row = table.rows[static_cast<std::size_t>(i)];
    // Names and locations come from devices (or a recording): one row stays one line.
    out << static_cast<int>(row.kind) << '\t'
        << reader_link::EscapeForTerminal(reader_link::ShownReaderName(row.kind, row.productName))
        << '\t' << reader_link::EscapeForTerminal(row.location) << '\n';
  }
  // The closing line comes after the rows, and its outcome also sets the exit code.
  return Finish(out, reader_link::FoundOutcome(table));
}

// Returns when every row is done. run is called from several threads at the same time, so what it
// shares between rows needs its own locking, and it must not throw: an exception that leaves a
// thread ends the program.
void ForEveryRowAtOnce(const std::vector<int>& rows, const std::function<void(int row)>& run) {
  std::vector<std::thread> threads;
  // With the room reserved, the vector need not grow while started threads are still unjoined.
  threads.reserve(rows.size());
  for (const int row : rows) {
    try {
      threads.emplace_back(run, row);
    } catch (const std::system_error&) {
      // When the system gives no further thread, the row runs on the calling thread instead of
      // being dropped. The rows after it start only when it is done.
      run(row);
    }
  }
  for (auto& thread : threads) thread.join();
}

namespace {

int PrintJson(const nlohmann::ordered_json& object) {
  std::cout << object.dump() << '\n';
  std::cout.flush();
  return kExitSuccess;
}

}  // namespace

// Returns -1 when the run may go on; otherwise the result is the exit code to end with.
int ParseOrExit(CLI::App& app, int argc, char** argv) {
  // Options are -x and --name everywhere: on Windows a path typed as /tmp/site.cfg (MSYS, Git
  // Bash, Wine) would otherwise be taken for an option.
  app.allow_windows_style_options(false);
  // The filter makes this list every subcommand, since none has been parsed yet. A subcommand
  // copies the setting from its parent when it is created, so changing app alone would miss those
  // already added.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    sub->allow_windows_style_options(false);
  }
  reader_backends::UseHelpFormatter(app);
  // Under --json standard output holds JSON even when it answers --help or --version.
  const bool json = JsonAsked(argc, argv);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    if (json) return PrintJson(nlohmann::ordered_json{{"help", app.help()}});
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    if (json) return PrintJson(nlohmann::ordered_json{{"help", app.help()}});
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    if (json) {
      const std::string words = e.what();  // "PROGRAM VERSION"
      // Split at the last blank: "my tool 1.2" gives the program "my tool" and the version "1.2".
      const auto blank = words.rfind(' ');
      return PrintJson(nlohmann::ordered_json{{"program", words.substr(0, blank)},
                                              {"version", words.substr(blank + 1)}});
    }
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Called for the message it prints; its own return value is dropped in favour of kExitUsage.
    app.exit(e);
    if (JsonAsked(argc, argv)) {
      std::cout << EarlyEndJson(
          reader_link::Outcome::Failure(reader_link::FailureKind::kBadInput, e.what()));
      std::cout.flush();
    }
    return kExitUsage;
  }
  return -1;
}

int RunDoctor(Session& session, const reader_link::ProgramProfile& profile,
              const std::optional<diagnostics::PcscFacts>& pcsc, bool json, std::ostream& out,
              const std::vector<diagnostics::Check>& more) {
  const auto probe = diagnostics::MakeSystemProbe();
  diagnostics::SystemFacts facts = diagnostics::GatherFacts(session.backend(), *probe, profile);
  // The PC/SC facts come from the caller and must be in place before RunChecks reads them. The
  // extra checks are appended before printing, so they count in the output and in the exit code
  // alike.
  facts.pcsc = pcsc;
  auto checks = diagnostics::RunChecks(facts);
  checks.insert(checks.end(), more.begin(), more.end());
  out << (json ? diagnostics::FormatJson(checks) : diagnostics::FormatText(checks));
  out.flush();
  // The same end as every other command: the recording, the replay's check, the state file.
  return session.End(diagnostics::ExitCode(checks));
}

}  // namespace cli_common
