#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <span>
#include <string>

#include "brennor/firmware_image.h"
#include "brennor/isp_protocol.h"
#include "brennor/update_devices.h"
#include "cli_common/cli_session.h"
#include "console_observer.h"
#include "download_signals.h"
#include "reader_link/product_string.h"
#include "recovery_advice.h"

namespace {

// After a stopped flash: where the reader is and how the flash is started again.
void PrintRecovery(reader_link::HidBackend& backend, const reader_link::ReaderChoice& choice,
                   const reader_link::DeviceTable& before, const std::string& path,
                   const std::string& stoppedAfter) {
  reader_link::DeviceTable table;
  reader_link::DiscoverReaders(backend, table, brennor::BrennorAcceptsIds);
  const auto rows = std::span(table.rows).first(table.count);
  const auto listed = [&rows](std::string_view name) {
    return std::any_of(rows.begin(), rows.end(),
                       [name](const auto& row) { return row.productName == name; });
  };
  const bool chosenRow = choice.selectedIndex >= 0 && choice.selectedIndex < before.count;
  const auto& row = before.rows[static_cast<std::size_t>(chosenRow ? choice.selectedIndex : 0)];
  const brennor_cli::ReadersAfterStop readers{listed(brennor::kIspProductName),
                                              chosenRow && listed(row.productName)};
  std::cerr << brennor_cli::RecoveryAdvice(brennor_cli::StageAfterStatus(stoppedAfter), readers,
                                           reader_link::ShownReaderName(row.kind, row.productName),
                                           path)
            << '\n';
}

int Flash(cli_common::Session& session, brennor::PcscClient& pcsc,
          const reader_link::DeviceTable& table, const std::string& path) {
  brennor::FirmwareImage& image = brennor::ProgramImage();
  if (const std::string message = brennor::LoadImage(path, image); !message.empty()) {
    return cli_common::Finish(std::cout, message, brennor::kMsgDownloadOk);
  }
  // The switch into boot mode starts what a flash abandoned half-way would leave erased, so
  // from here on the terminal's signals no longer end the program on their own.
  const auto signals = brennor_cli::GuardDownloadSignals();
  // The observer prints every status, the final one last.
  brennor_cli::ConsoleObserver observer(std::cout, isatty(STDOUT_FILENO) != 0, image.length());
  observer.WatchInterrupts([&signals] { return signals->Interrupts(); }, std::cerr,
                           isatty(STDERR_FILENO) != 0);
  const reader_link::ReaderChoice choice = session.Choose(table);
  const brennor::EnterIspResult entered =
      brennor::EnterIsp(session.backend(), pcsc, table, choice, image.chipTag());
  if (!entered.startWorker) {
    return cli_common::Finish(std::cout, entered.message, brennor::kMsgDownloadOk);
  }
  if (!entered.message.empty()) std::cout << entered.message << '\n';
  std::string result;
  if (observer.StopRequested()) {
    // Stopped while the switch was on its way: no search, no download.
    result = brennor::kMsgDownloadAborted;
    observer.OnStatus(result);
  } else {
    result =
        brennor::RunDownloadWorker(session.backend(), image.bytes(), session.sleeper(), observer);
  }
  std::cout.flush();
  if (observer.Interrupted()) {
    PrintRecovery(session.backend(), choice, table, path, observer.StoppedAfter());
  }
  return result == brennor::kMsgDownloadOk ? cli_common::kExitSuccess : cli_common::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  cli_common::UseEnvironmentLocale();
  CLI::App app{"Brennor command line: update the firmware of a card reader"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "brennor-cli 1.8");
  cli_common::GlobalOptions options;
  cli_common::AddGlobalOptions(app, options);

  auto* list = app.add_subcommand("list", "List the readers that can be updated (kind<TAB>name)");
  auto* flash =
      app.add_subcommand("flash", "Write a firmware image (*.cvok) into the chosen reader");
  std::string path;
  flash->add_option("FILE", path, "The firmware image file")->required();

  bool doctorJson = false;
  auto* doctor = app.add_subcommand(
      "doctor", "Check why a reader is not listed or cannot be updated, and say what fixes it");
  doctor->add_flag("--json", doctorJson, "Print the checks as a JSON array");

  if (const int code = cli_common::ParseOrExit(app, argc, argv); code >= 0) return code;

  cli_common::Session session(options, std::cerr);
  // A simulated run must not reach the machine's smart-card service.
  const std::unique_ptr<brennor::PcscClient> pcsc =
      options.simulate ? brennor::MakeAbsentPcscClient() : brennor::MakeSystemPcscClient();
  if (doctor->parsed()) {
    diagnostics::GatherOptions gather;
    gather.programFilter = brennor::BrennorAcceptsIds;
    gather.updaterFilter = brennor::BrennorAcceptsIds;
    gather.acceptedIds = "vendor 19f5, or vendor 10c4 and product 0007 or 1009";
    return cli_common::RunDoctor(session, gather, brennor::PcscFactsOf(*pcsc), doctorJson,
                                 std::cout);
  }
  reader_link::DeviceTable table;
  reader_link::DiscoveryNotes notes;
  brennor::RefreshUpdateDevices(session.backend(), *pcsc, table, &notes);
  cli_common::ReportPermissionDenied("brennor-cli", notes, std::cout, std::cerr);

  if (list->parsed()) return session.End(cli_common::PrintReaderList(std::cout, table));
  if (flash->parsed()) return session.End(Flash(session, *pcsc, table, path));
  return cli_common::kExitUsage;
}
