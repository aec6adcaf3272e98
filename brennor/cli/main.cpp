/*
 * Parses the command line and runs one subcommand: list the readers, flash one or all of them,
 * check a signature, diagnose, or show the history. A flash loads and judges the image first, then
 * takes over the terminal's signals, switches the reader into boot mode and downloads there. Its
 * outcome goes to the history, and after a stop or a failure that leaves a reader without its
 * image, a fresh search feeds the advice on how to start again. The history and verify commands
 * return before a session is made; the others work through one session.
 */
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "brennor/firmware_image.h"
#include "brennor/isp_protocol.h"
#include "brennor/update_devices.h"
#include "brennor_profile/profile.h"
#include "cli_common/cli_session.h"
#include "cli_common/fleet_output.h"
#include "cli_common/history_runs.h"
#include "console_observer.h"
#include "diagnostics/pcsc_facts.h"
#include "download_signals.h"
#include "reader_link/discovery.h"
#include "reader_link/native_text.h"
#include "reader_link/product_string.h"
#include "reader_link/sha256.h"
#include "reader_link/shown_text.h"
#include "recovery_advice.h"
#include "signing_run.h"
#include "tb_version.h"

namespace {

// After a stopped or failed flash: where the reader is and how the flash is started again.
void PrintRecovery(cli_common::Session& session, const reader_link::ReaderChoice& choice,
                   const reader_link::DeviceTable& before, const std::string& path,
                   brennor::DownloadStage stoppedIn) {
  // A new search is needed because `before` was taken ahead of the switch and still shows the
  // reader as it was then. The two lists are compared to tell where the reader went.
  reader_link::DeviceTable now;
  reader_link::DiscoverReaders(session.backend(), now, brennor::kProfile.acceptsIds);
  std::cerr << "brennor-cli: "
            << brennor_cli::RecoveryAdvice(
                   stoppedIn,
                   brennor_cli::FindAfterStop(before, choice.selectedIndex, now, stoppedIn), path,
                   session.SameSimReadersArgs())
            << '\n';
}

// A download that ended with the reader in boot mode without its image: stopped, or failed
// after the switch (a refused erase, a refused or lost write).
bool LeftWithoutImage(brennor::DownloadEnd end) {
  // kNotFound is left out on purpose, since it does not say whether the reader ever switched.
  // Flash covers an interrupted search by asking the observer, FlashAll by its `searched` flags.
  return end == brennor::DownloadEnd::kLeftInBootMode || end == brennor::DownloadEnd::kEraseRefused;
}

// After a search that found several readers in boot mode and could not tell which one was
// chosen: which ones they are, and how to choose.
std::string AmbiguousIspLine(const std::vector<reader_link::HidDeviceInfo>& devices) {
  // With one reader at usb-1 and one without a location, the list in the brackets reads: "HID ISP"
  // at usb-1, "HID ISP" at no known location.
  std::string line = "more than one reader is in boot mode (";
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (i != 0) line += ", ";
    line += "\"HID ISP\" at " + (devices[i].location.empty()
                                     ? std::string("no known location")
                                     : reader_link::EscapeForTerminal(devices[i].location));
  }
  return line + "); choose the reader by its location with --reader-port LOCATION";
}

// Serves both flash and verify, each with an object of its own; verify fills only the path and the
// signature path.
struct FlashOptions {
  std::string path;
  std::string readerPort;     // the location asked for, for the history when no reader is there
  std::string expectSha256;   // empty: not given
  std::string signaturePath;  // empty: the image's PATH.sig, when there is one
  bool all = false;
};

// Reads and checks the image, prints its size, digest and signature, and compares the digest
// with the expected one. Not ok with the message the run ends with when the image is not to be
// written. The bytes judged are the bytes written: the image is read once.
reader_link::Outcome PrepareImage(cli_common::Session& session, const FlashOptions& o,
                                  const brennor_cli::Trust& trust, brennor::FirmwareImage& image,
                                  bool json, std::string& signatureState) {
  // Set before anything can fail, so the caller never sees an old value. It also stays "none" when
  // no signature result comes back below.
  signatureState = "none";
  if (auto loaded = brennor::LoadImage(o.path, image); !loaded.ok) return loaded;
  // Standard output of a JSON run holds JSON only.
  std::ostream& lines = json ? std::cerr : std::cout;
  lines << brennor::ImageDigestLine(image.bytes()) << '\n';
  const auto signature =
      brennor_cli::JudgeSignature(&session, image.bytes(), o.path, o.signaturePath, trust);
  // Without a result only the digest check is left. With one, its line is printed before its
  // outcome is tested, so a refused image still shows what was found about its signature.
  if (signature) {
    if (const auto line = brennor_signing::SignatureLine(*signature); !line.empty()) {
      lines << reader_link::EscapeForTerminal(line) << '\n';
    }
    if (!signature->outcome.ok) return signature->outcome;
    signatureState = brennor_signing::RecordedSignatureState(*signature);
  }
  // The success carries no message because both callers read the message only when the outcome is
  // not ok.
  if (o.expectSha256.empty()) return reader_link::Outcome::Success({});
  return brennor::CheckImageDigest(image.bytes(), o.expectSha256);
}

// TB_VERSION has to be a string literal, since the two parts are joined at compile time.
constexpr std::string_view kProgram = "brennor-cli " TB_VERSION;

// The history's row of a flash of `image` into the reader `choice` names.
history::ActionRow FlashRow(const reader_link::DeviceTable& table,
                            const reader_link::ReaderChoice& choice,
                            const brennor::FirmwareImage& image, const std::string& signatureState,
                            std::string_view askedLocation = {}) {
  // The row is only filled here. It reaches the history when the caller calls Write with the
  // outcome, so each path that ends after this point has to do so itself.
  history::ActionRow row(kProgram, history::Action::kFlash, table, choice, askedLocation);
  history::DescribeImage(row.row(), image.bytes(), signatureState);
  return row;
}

// verify: the image's signature alone, no reader. 0 for a good signature, 1 otherwise.
int Verify(const FlashOptions& o, const brennor_cli::Trust& trust) {
  brennor::FirmwareImage& image = brennor::ProgramImage();
  if (auto loaded = brennor::LoadImage(o.path, image); !loaded.ok) {
    return cli_common::EndEarly(std::cout, std::cerr, "brennor-cli", loaded, false);
  }
  std::cout << brennor::ImageDigestLine(image.bytes()) << '\n';
  // No session exists yet when verify runs, so none is passed.
  const auto check =
      brennor_cli::JudgeSignature(nullptr, image.bytes(), o.path, o.signaturePath, trust);
  if (!check->outcome.ok) {
    // A missing signature gets its own line in the report on standard output, below the digest;
    // the reason for the failure follows through EndEarly.
    if (check->state == brennor_signing::SignatureState::kNone) std::cout << "Signature: none\n";
    return cli_common::EndEarly(std::cout, std::cerr, "brennor-cli", check->outcome, false);
  }
  std::cout << reader_link::EscapeForTerminal(brennor_signing::SignatureLine(*check)) << '\n';
  // An ok outcome alone is not enough for exit code 0: a signature in any state but kGood has its
  // line printed and still ends in failure.
  return check->state == brennor_signing::SignatureState::kGood ? cli_common::kExitSuccess
                                                                : cli_common::kExitFailure;
}

// `signals` receives the guard of the terminal's signals, to keep until the run has ended.
int Flash(cli_common::Session& session, pcsc_link::PcscClient& pcsc,
          const reader_link::DeviceTable& table, const FlashOptions& o,
          const brennor_cli::Trust& trust, history::Writer& history,
          std::unique_ptr<brennor_cli::DownloadSignals>& signals) {
  const std::string& path = o.path;
  brennor::FirmwareImage& image = brennor::ProgramImage();
  std::string signatureState;
  // JSON is false throughout this function because main refuses --json for a flash of a single
  // reader.
  if (const auto prepared = PrepareImage(session, o, trust, image, false, signatureState);
      !prepared.ok) {
    return cli_common::EndEarly(std::cout, std::cerr, "brennor-cli", prepared, false);
  }
  // Built before the switch, so that a reader that cannot be brought into boot mode is recorded
  // too. An image that was refused above leaves no row.
  history::ActionRow row =
      FlashRow(table, session.Choose(table), image, signatureState, o.readerPort);
  // The switch into boot mode starts what a flash abandoned half-way would leave erased, so
  // from here on the terminal's signals no longer end the program on their own.
  signals = brennor_cli::GuardDownloadSignals();
  // The observer prints every status, the final one last.
  brennor_cli::ConsoleObserver observer(std::cout, isatty(STDOUT_FILENO) != 0, image.length());
  // The lambda holds a reference to the caller's pointer, not a copy of the guard. The guard must
  // therefore stay in place as long as the observer can ask for the count.
  observer.WatchInterrupts([&signals] { return signals->Interrupts(); }, std::cerr,
                           isatty(STDERR_FILENO) != 0);
  // Its callback refers to the observer, so it is declared after it and destroyed before it. It
  // also needs a name: a temporary would be gone at the end of this statement.
  const brennor_cli::PausesWakeOnInterrupt pauses(session, *signals,
                                                  [&observer] { return observer.StopRequested(); });
  const reader_link::ReaderChoice choice = session.Choose(table);
  const brennor::EnterIspResult entered =
      brennor::EnterIsp(session.backend(), pcsc, table, choice, image.chipTag());
  // No download follows a failed switch, so the switch's own result is what gets printed and
  // recorded, and no recovery advice is given.
  if (!entered.ok) {
    const int code = cli_common::Finish(std::cout, entered);
    cli_common::PrintReason(std::cerr, "brennor-cli", entered);
    row.Write(history, entered);
    return code;
  }
  // An accepted switch may still carry a message and a reason. The flush puts the message out
  // before the reason, which goes to the other stream.
  if (!entered.message.empty()) std::cout << entered.message << '\n';
  std::cout.flush();
  cli_common::PrintReason(std::cerr, "brennor-cli", entered);
  brennor::DownloadOutcome result;
  std::vector<reader_link::HidDeviceInfo> ambiguous;
  if (observer.StopRequested()) {
    // Stopped while the switch was on its way: no search, no download.
    result = {reader_link::Outcome::Failure(reader_link::FailureKind::kInterrupted,
                                            brennor::kMsgDownloadAborted),
              brennor::DownloadEnd::kLeftInBootMode};
    // The worker would have reported the final status itself. As it does not run here, the
    // observer is given the status by hand.
    observer.OnStatus(result.message);
  } else {
    result = brennor::RunDownloadWorker(session.backend(), image.bytes(), session.sleeper(),
                                        observer, entered.search, &ambiguous);
  }
  std::cout.flush();
  observer.AcknowledgeLateInterrupts(result.ok);
  row.Write(history, result);
  cli_common::PrintReason(std::cerr, "brennor-cli", result);
  // The list is tested as well because a search can also end with no candidate at all, and then
  // there is nothing to choose between.
  if (result.end == brennor::DownloadEnd::kNotFound && !ambiguous.empty()) {
    std::cerr << "brennor-cli: " << AmbiguousIspLine(ambiguous) << '\n';
  }
  // A stop is asked about first and gets advice whatever the end was, even kNotFound from an
  // interrupted search, which LeftWithoutImage does not cover. A failure without a stop gets
  // advice only when the image is missing, and then uses the stage reached instead of the stage
  // stopped in.
  if (observer.Interrupted()) {
    PrintRecovery(session, choice, table, path, observer.StoppedIn());
  } else if (LeftWithoutImage(result.end)) {
    PrintRecovery(session, choice, table, path, observer.Stage());
  }
  return result.ok ? cli_common::kExitSuccess : cli_common::kExitFailure;
}

// Used by both the help text and the usage error, so the two agree. The condition in main that
// refuses --json elsewhere is written out separately and has to be changed along with this text.
constexpr std::string_view kJsonCommands = "list, flash --all and doctor";

// Becomes the result message of each row that is not HID.
inline constexpr std::string_view kMsgPcscOneAtATime =
    "skipped: PC/SC readers are updated one at a time (choose it with --reader)";

// flash --all: every HID reader at once, each on its own thread, matched again in boot mode by
// its location; PC/SC rows are left out with a line saying so.
int FlashAll(cli_common::Session& session, pcsc_link::PcscClient& pcsc,
             const reader_link::DeviceTable& table, const FlashOptions& o,
             const brennor_cli::Trust& trust, bool json, history::Writer& history,
             std::unique_ptr<brennor_cli::DownloadSignals>& signals) {
  // An empty list ends the run before the image is read. The code is kept in a variable so that
  // the explanation can follow the error it belongs to.
  if (table.count == 0) {
    const int code = cli_common::EndEarly(std::cout, std::cerr, "brennor-cli",
                                          reader_link::FoundOutcome(table), json);
    session.ExplainMissingReader(std::cerr, "brennor-cli", table);
    return code;
  }
  brennor::FirmwareImage& image = brennor::ProgramImage();
  std::string signatureState;
  if (const auto prepared = PrepareImage(session, o, trust, image, json, signatureState);
      !prepared.ok) {
    return cli_common::EndEarly(std::cout, std::cerr, "brennor-cli", prepared, json);
  }
  // This vector and the ones below are indexed by table row and get their full size before the
  // threads start. Each thread writes only the elements of its own row, so they need no lock;
  // growing one of them while threads run would break that.
  std::vector<cli_common::FleetResult> results(table.count);
  std::vector<int> hidRows;
  for (int row = 0; row < table.count; ++row) {
    const auto& entry = table.rows[static_cast<std::size_t>(row)];
    // A row starts as not ok, without a message and counted. HID rows are completed by their
    // threads; the others are settled right here, with a message and not counted.
    results[static_cast<std::size_t>(row)] = {
        row, reader_link::ShownReaderName(entry.kind, entry.productName), entry.location, false, {},
        true};
    if (entry.kind == reader_link::kKindHid) {
      hidRows.push_back(row);
    } else {
      results[static_cast<std::size_t>(row)].message = kMsgPcscOneAtATime;
      results[static_cast<std::size_t>(row)].counted = false;
    }
  }
  // Every reader is on its way into boot mode: the terminal's signals no longer end the run.
  signals = brennor_cli::GuardDownloadSignals();
  brennor_cli::FleetConsole console(std::cout, !json && isatty(STDOUT_FILENO) != 0);
  console.WatchInterrupts([&signals] { return signals->Interrupts(); }, std::cerr,
                          isatty(STDERR_FILENO) != 0);
  const brennor_cli::PausesWakeOnInterrupt pauses(session, *signals,
                                                  [&console] { return console.StopRequested(); });
  // Indexed by table row, so the rows that are not HID keep a null pointer. They are never used,
  // because the threads run over hidRows only.
  std::vector<std::unique_ptr<brennor::DownloadObserver>> observers(table.count);
  for (const int row : hidRows) {
    // The order of these calls matters: StageOf further down is asked by position in hidRows, not
    // by table row. With HID readers in rows 0 and 2, hidRows is {0, 2} and position 1 stands for
    // row 2.
    observers[static_cast<std::size_t>(row)] = console.ForReader(image.length());
  }
  std::vector<std::vector<reader_link::HidDeviceInfo>> ambiguous(table.count);
  // kNotFound is also what a row keeps when its switch failed and no download ran; `searched`
  // tells that case from a search that found nothing.
  std::vector<brennor::DownloadEnd> ends(table.count, brennor::DownloadEnd::kNotFound);
  std::vector<std::string> reasons(table.count);  // the system's words, when a step had some
  // Elements of type char, not bool: vector<bool> packs its elements into shared words, and
  // threads writing neighbouring rows would then race.
  std::vector<char> searched(table.count, 0);     // the switch was sent and the search began
  // The code after this call reads the vectors without a lock, so it relies on all the row threads
  // having ended when the call returns.
  cli_common::ForEveryRowAtOnce(hidRows, [&](int row) {
    const auto index = static_cast<std::size_t>(row);
    // Each thread takes its backend and its sleeper from a channel of its own, which must live
    // until the download returns. The PC/SC client, the history writer and the image are shared by
    // all threads.
    auto channel = session.ForRow(row);
    const auto& entry = table.rows[index];
    history::ActionRow historyRow =
        FlashRow(table, {entry.productName, row}, image, signatureState);
    const brennor::EnterIspResult entered = brennor::EnterIsp(
        channel->backend(), pcsc, table, {entry.productName, row}, image.chipTag());
    cli_common::FleetResult& result = results[index];
    // Kept on success too, since an accepted switch can have a reason. A reason from the download
    // replaces it later, but an empty one does not erase it.
    reasons[index] = entered.reason;
    // Returning here leaves `searched` at 0 and the end at kNotFound, so the row gets its message
    // but no recovery advice.
    if (!entered.ok) {
      result.message = entered.message;
      historyRow.Write(history, entered);
      return;
    }
    searched[index] = 1;
    const auto downloaded =
        brennor::RunDownloadWorker(channel->backend(), image.bytes(), channel->sleeper(),
                                   *observers[index], entered.search, &ambiguous[index]);
    historyRow.Write(history, downloaded);
    result.message = downloaded.message;
    result.ok = downloaded.ok;
    ends[index] = downloaded.end;
    if (!downloaded.reason.empty()) reasons[index] = downloaded.reason;
  });
  console.Finish();
  // After a stop, every reader the stop cut short is found again in a fresh list.
  reader_link::DeviceTable now;
  // When nothing was stopped or left without its image, the search is skipped and `now` stays
  // empty. That does no harm, because `cutShort` below can then be true for no row.
  if (console.Interrupted() || std::any_of(ends.begin(), ends.end(), LeftWithoutImage)) {
    reader_link::DiscoverReaders(session.backend(), now, brennor::kProfile.acceptsIds);
  }
  int leftInBootMode = 0;
  for (std::size_t k = 0; k < hidRows.size(); ++k) {
    const int row = hidRows[k];
    const auto index = static_cast<std::size_t>(row);
    if (!reasons[index].empty()) {
      std::cerr << "brennor-cli: row " << row << ": " << reasons[index] << '\n';
    }
    // An end of kNotFound needs the two further tests: a reader whose switch failed was never
    // searched for, and a search that ran out without an interrupt is an ordinary failure.
    const bool cutShort =
        LeftWithoutImage(ends[index]) || (ends[index] == brennor::DownloadEnd::kNotFound &&
                                          searched[index] && console.Interrupted());
    if (cutShort) {
      const auto stage = console.StageOf(k);
      const auto reader = brennor_cli::FindAfterStop(table, row, now, stage);
      // From the erase stage on the reader counts as left in boot mode even if it is no longer
      // listed. Before that it counts only when the fresh list shows it there: a reader stopped in
      // the search and listed under its own name is not counted.
      if (reader.shown == brennor_cli::ShownAfterStop::kBootMode ||
          stage == brennor::DownloadStage::kErase || stage == brennor::DownloadStage::kDownload) {
        ++leftInBootMode;
      }
      std::cerr << "brennor-cli: row " << row << ": "
                << brennor_cli::RecoveryAdvice(stage, reader, o.path, session.SameSimReadersArgs())
                << '\n';
    }
    if (ends[index] == brennor::DownloadEnd::kNotFound && !ambiguous[index].empty()) {
      std::cerr << "brennor-cli: row " << row << ": " << AmbiguousIspLine(ambiguous[index]) << '\n';
    }
  }
  if (leftInBootMode > 0) {
    // The total is the number of HID readers. With two HID rows and one PC/SC row, one reader left
    // behind gives "1 of 2".
    std::cerr << "brennor-cli: " << leftInBootMode << " of " << hidRows.size()
              << " readers are left in boot mode; the lines above say how to write each again\n";
  }
  return cli_common::PrintFleetResults(std::cout, results, json);
}

}  // namespace

int main(int rawArgc, char** rawArgv) {
  // The argument count and vector used below come from this object, so it has to live as long as
  // main uses them.
  reader_link::Utf8Arguments arguments(rawArgc, rawArgv);
  const int argc = arguments.argc();
  char** argv = arguments.argv();
  cli_common::UseEnvironmentLocale();
  CLI::App app{"Brennor command line: update the firmware of a card reader"};
  // Exactly one subcommand must be given, so at most one of the parsed() tests below is true.
  app.require_subcommand(1);
  app.set_version_flag("--version", "brennor-cli " TB_VERSION);
  cli_common::GlobalOptions options;
  cli_common::AddGlobalOptions(app, options);
  cli_common::DescribeJson(app, kJsonCommands);
  cli_common::RememberCommandLine(options, "brennor-cli " TB_VERSION, argc, argv);

  auto* list = app.add_subcommand(
      "list", "List the readers that can be updated (kind<TAB>name<TAB>location)");
  auto* flash =
      app.add_subcommand("flash", "Write a firmware image (*.cvok) into the chosen reader");
  // CLI11 keeps references to these fields and fills them during the parse, so the object has to
  // stay alive and in place until then.
  FlashOptions flashOptions;
  cli_common::RequireInputFile(
      flash->add_option("FILE", flashOptions.path, "The firmware image file (*.cvok)")->required());
  list->footer("Example: brennor-cli --simulate --sim-readers 2 list");
  flash->footer("Example: brennor-cli --reader-port usb-0000:00:14.0-3 flash reader.cvok");
  flash
      ->add_option("--expect-sha256", flashOptions.expectSha256,
                   "Refuse the image unless its SHA-256 is HEX (64 hex digits)")
      ->type_name("HEX")
      ->check(
          [](const std::string& text) {
            // A CLI11 check accepts the value by returning an empty string; any other text is the
            // error shown to the user.
            return brennor::IsSha256Text(text) ? std::string() : "expected 64 hex digits";
          },
          "HEX");
  flash->add_flag("--all", flashOptions.all,
                  "Write the image into every listed HID reader at once");
  cli_common::RequireInputFile(flash->add_option(
      "--signature", flashOptions.signaturePath,
      "The image's detached signature (default: FILE.sig beside the image, when there is one)"));
  // A vector, so that more than one key can be given.
  std::vector<std::string> userKeys;
  cli_common::RequireInputFile(
      app.add_option("--trusted-key", userKeys,
                     "Trust this public key (PEM) for this run too, unless the policy forbids it")
          ->type_name("FILE"));

  auto* verify = app.add_subcommand(
      "verify", "Check the signature of a firmware image (*.cvok); no reader is touched");
  FlashOptions verifyOptions;
  cli_common::RequireInputFile(
      verify->add_option("FILE", verifyOptions.path, "The firmware image file")->required());
  cli_common::RequireInputFile(
      verify->add_option("--signature", verifyOptions.signaturePath,
                         "The image's detached signature (default: FILE.sig beside the image)"));

  // Lets --json stand after doctor as well as before it; the two flags are merged after the parse.
  bool doctorJson = false;
  auto* doctor = app.add_subcommand(
      "doctor", "Check why a reader is not listed or cannot be updated, and say what fixes it");
  doctor->add_flag("--json", doctorJson, "Print the checks as a JSON array");
  doctor->footer("Example: brennor-cli doctor");
  app.footer(
      "Examples:\n"
      "  brennor-cli --simulate list\n"
      "  brennor-cli --json flash --all reader.cvok\n"
      "Each command's --help lists its options; see also brennor-cli(1).");

  cli_common::HistoryCommand history;
  cli_common::AddHistoryCommand(app, history);

  // Zero or more is an exit code to return at once; a negative value means the run goes on.
  if (const int code = cli_common::ParseOrExit(app, argc, argv); code >= 0) return code;
  if (history.sub->parsed()) {
    return cli_common::RunHistoryCommand(history, options, "brennor-cli", std::cout, std::cerr);
  }
  options.json = options.json || doctorJson;
  // The index is judged by whether it was given, not by its value, so --reader-index 0 is refused
  // together with --all as well.
  if (flashOptions.all && (options.readerNameGiven || !options.readerPort.empty() ||
                           app.get_option("--reader-index")->count() > 0)) {
    return cli_common::UsageError("brennor-cli",
                                  "flash --all writes every reader; it takes no --reader, "
                                  "--reader-index or --reader-port",
                                  options.json);
  }
  // Only the flash subcommand has --all, so the flag alone identifies that command. A single flash
  // and verify are refused here.
  if (options.json && !list->parsed() && !flashOptions.all && !doctor->parsed()) {
    return cli_common::UsageError("brennor-cli", cli_common::JsonIsFor(kJsonCommands), true);
  }

  // The administrator's keys and policy, from their places fixed in the program.
  const auto trust = brennor_cli::LoadTrust(brennor_signing::SystemKeyFolder(),
                                            brennor_signing::SystemPolicy(), userKeys);
  // Handled before the session is made, which is what keeps this command away from the readers.
  if (verify->parsed()) {
    brennor_cli::ReportIgnoredKeys(std::cerr, trust);
    return Verify(verifyOptions, trust);
  }
  // Made before the session, so it outlives the session's end: an interrupt while the
  // recording and state are written is only counted.
  std::unique_ptr<brennor_cli::DownloadSignals> signals;
  const auto recorder = cli_common::MakeHistoryWriter(options, "brennor-cli");
  cli_common::Session session(options, std::cerr);
  pcsc_link::PcscClient* pcsc = &session.pcsc();
  // Runs ahead of the search for readers below and is given the session instead of a finished
  // list.
  if (doctor->parsed()) {
    return cli_common::RunDoctor(session, brennor::kProfile, diagnostics::PcscFactsOf(*pcsc),
                                 options.json, std::cout, brennor_cli::SigningChecks(trust));
  }
  // Of the commands that get this far only a flash judges an image, so only a flash reports
  // ignored keys; verify has done so by itself.
  if (flash->parsed() && !session.replay()) brennor_cli::ReportIgnoredKeys(std::cerr, trust);
  reader_link::DeviceTable table;
  reader_link::DiscoveryNotes notes;
  // Takes both the backend and the PC/SC client, so one table can hold HID and PC/SC rows;
  // FlashAll sorts them by kind.
  brennor::RefreshUpdateDevices(session.backend(), *pcsc, table, &notes);
  // JSON output stays JSON: the hints go to standard error only.
  std::ostringstream jsonHints;
  cli_common::ReportPermissionDenied("brennor-cli", notes, options.json ? jsonHints : std::cout,
                                     std::cerr);

  if (list->parsed()) {
    // The table is printed while the argument is evaluated, so the output is complete before the
    // session ends.
    return session.End(options.json ? cli_common::PrintReaderListJson(std::cout, table)
                                    : cli_common::PrintReaderList(std::cout, table));
  }
  if (flash->parsed() && flashOptions.all) {
    return session.End(
        FlashAll(session, *pcsc, table, flashOptions, trust, options.json, *recorder, signals));
  }
  // Copied only for the single flash, since --reader-port is refused together with --all.
  flashOptions.readerPort = options.readerPort;
  if (flash->parsed()) {
    const int code = Flash(session, *pcsc, table, flashOptions, trust, *recorder, signals);
    // Asked after any failure, also one that came after a reader had been chosen.
    if (code != cli_common::kExitSuccess) {
      session.ExplainMissingReader(std::cerr, "brennor-cli", table);
    }
    return session.End(code);
  }
  // Each subcommand has returned by now and the parser insists on one, so this is only a fallback.
  return cli_common::kExitUsage;
}
