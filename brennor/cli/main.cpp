#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "brennor/firmware_image.h"
#include "brennor/isp_protocol.h"
#include "brennor/update_devices.h"
#include "cli_common/cli_session.h"
#include "console_observer.h"
#include "download_signals.h"

namespace {

// After an interrupted download: where the reader is and how the flash is started again.
void PrintRecovery(reader_link::HidBackend& backend, const std::string& path) {
  reader_link::DeviceTable table;
  reader_link::DiscoverReaders(backend, table, brennor::BrennorAcceptsIds);
  const auto rows = std::span(table.rows).first(table.count);
  const bool listed = std::any_of(rows.begin(), rows.end(), [](const auto& row) {
    return row.productName == brennor::kIspProductName;
  });
  if (listed) {
    std::cerr << "brennor-cli: the reader is left in boot mode, listed as \"HID ISP\"; write "
                 "the image again with: brennor-cli --reader \"HID ISP\" flash "
              << path << '\n';
  } else {
    std::cerr << "brennor-cli: the reader is left in boot mode but is not listed as \"HID "
                 "ISP\"; see \"A download was interrupted\" under Troubleshooting in the "
                 "README\n";
  }
}

// After a search that found several readers in boot mode and could not tell which one was
// chosen: which ones they are, and how to choose.
std::string AmbiguousIspLine(const std::vector<reader_link::HidDeviceInfo>& devices) {
  std::string line = "brennor-cli: more than one reader is in boot mode (";
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (i != 0) line += ", ";
    line += "\"HID ISP\" at " +
            (devices[i].location.empty() ? std::string("no known location") : devices[i].location);
  }
  return line + "); choose the reader by its location with --reader-port LOCATION";
}

struct FlashOptions {
  std::string path;
  std::string expectSha256;  // empty: not given
  bool all = false;
};

// Reads and checks the image, prints its size and digest, and compares the digest with the
// expected one. Empty on success, otherwise the message the run ends with.
std::string PrepareImage(const FlashOptions& o, brennor::FirmwareImage& image) {
  if (std::string message = brennor::LoadImage(o.path, image); !message.empty()) return message;
  std::cout << brennor::ImageDigestLine(image.bytes()) << '\n';
  if (o.expectSha256.empty()) return {};
  return brennor::CheckImageDigest(image.bytes(), o.expectSha256);
}

int Flash(cli_common::Session& session, brennor::PcscClient& pcsc,
          const reader_link::DeviceTable& table, const FlashOptions& o) {
  const std::string& path = o.path;
  brennor::FirmwareImage& image = brennor::ProgramImage();
  if (const std::string message = PrepareImage(o, image); !message.empty()) {
    return cli_common::Finish(std::cout, message, brennor::kMsgDownloadOk);
  }
  const brennor::EnterIspResult entered =
      brennor::EnterIsp(session.backend(), pcsc, table, session.Choose(table), image.chipTag());
  if (!entered.startWorker) {
    return cli_common::Finish(std::cout, entered.message, brennor::kMsgDownloadOk);
  }
  if (!entered.message.empty()) std::cout << entered.message << '\n';

  // The reader is on its way into boot mode: from here on a flash abandoned half-way would
  // leave it erased, so the terminal's signals no longer end the program on their own.
  const auto signals = brennor_cli::GuardDownloadSignals();
  // The observer prints every status, the final one last.
  brennor_cli::ConsoleObserver observer(std::cout, isatty(STDOUT_FILENO) != 0, image.length());
  observer.WatchInterrupts([&signals] { return signals->Interrupts(); }, std::cerr,
                           isatty(STDERR_FILENO) != 0);
  std::vector<reader_link::HidDeviceInfo> ambiguous;
  const std::string result = brennor::RunDownloadWorker(
      session.backend(), image.bytes(), session.sleeper(), observer, entered.search, &ambiguous);
  std::cout.flush();
  if (result == reader_link::kMsgOpenFailure && !ambiguous.empty()) {
    std::cerr << AmbiguousIspLine(ambiguous) << '\n';
  }
  if (observer.Interrupted()) PrintRecovery(session.backend(), path);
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
  FlashOptions flashOptions;
  flash->add_option("FILE", flashOptions.path, "The firmware image file")->required();
  flash
      ->add_option("--expect-sha256", flashOptions.expectSha256,
                   "Refuse the image unless its SHA-256 is HEX (64 hex digits)")
      ->check(
          [](const std::string& text) {
            return brennor::IsSha256Text(text) ? std::string() : "expected 64 hex digits";
          },
          "HEX");

  if (const int code = cli_common::ParseOrExit(app, argc, argv); code >= 0) return code;

  cli_common::Session session(options, std::cerr);
  // A simulated run must not reach the machine's smart-card service.
  const std::unique_ptr<brennor::PcscClient> pcsc =
      options.simulate ? brennor::MakeAbsentPcscClient() : brennor::MakeSystemPcscClient();
  reader_link::DeviceTable table;
  reader_link::DiscoveryNotes notes;
  brennor::RefreshUpdateDevices(session.backend(), *pcsc, table, &notes);
  cli_common::ReportPermissionDenied("brennor-cli", notes, std::cout, std::cerr);

  if (list->parsed()) return cli_common::PrintReaderList(std::cout, table);
  if (flash->parsed()) return Flash(session, *pcsc, table, flashOptions);
  return cli_common::kExitUsage;
}
