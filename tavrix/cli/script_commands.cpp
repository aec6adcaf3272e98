#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "reader_actions/key_interval.h"
#include "reader_link/regular_file.h"
#include "reader_link/sha256.h"
#include "script_files/script_load.h"
#include "script_files/script_reader.h"
#include "tavrix_cli.h"

namespace tavrix_cli {
namespace {

// A key interval given here is taken as the box holds it once the user has left it.
std::string AsLeftInTheBox(const std::string& typed) {
  return tavrix::ClampIntervalText(typed).value_or(typed);
}

// The script file's SHA-256 as it is when the load begins; empty when it cannot be read or is
// longer than a load takes (the load names either itself), so a huge file is never read whole.
std::string FileSha256(const std::string& path) {
  const reader_link::RegularFile file = reader_link::OpenRegularFile(path);
  if (!file || file.size > tavrix::kMaxScriptTextBytes) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size));
  if (!bytes.empty() &&
      std::fread(bytes.data(), 1, bytes.size(), file.file.get()) != bytes.size()) {
    return {};
  }
  return reader_link::Sha256Hex(bytes);
}

}  // namespace

void RegisterScriptCommands(CLI::App& app, std::vector<Command>& commands) {
  struct LoadOptions {
    std::string file;
    int slot = 1;
    std::string interval = "16";
  };
  auto load = std::make_shared<LoadOptions>();
  auto* loadCmd = app.add_subcommand("load", "Load a script file (*.cfg) into the reader");
  loadCmd->footer("Example: tavrix-cli load site.cfg --interval 20");
  cli_common::RequireInputFile(
      loadCmd->add_option("FILE", load->file, "Script file to load")->required());
  loadCmd->add_option("--slot", load->slot, "Script slot: 1 (first) or 2 (second)")
      ->type_name("1|2")
      ->check(CLI::IsMember({1, 2}))
      ->capture_default_str();
  loadCmd->add_option("--interval", load->interval, "Key interval in units of 100 us (1-255)")
      ->capture_default_str();
  commands.push_back({loadCmd,
                      [load](Context& c) {
                        tavrix::ScriptText script;
                        return c.Finish(tavrix::LoadScriptSlot(load->slot - 1, load->file,
                                                               AsLeftInTheBox(load->interval),
                                                               c.Access(), script));
                      },
                      nullptr, true, std::nullopt, nullptr});
  commands.back().action = history::Action::kScriptLoad;
  commands.back().describe = [load](history::Row& row) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(load->file, error);
    row.scriptPath = error ? load->file : absolute.string();
    row.scriptSha256 = FileSha256(load->file);
    row.scriptSlot = load->slot;
    row.interval = AsLeftInTheBox(load->interval);
  };

  auto interval = std::make_shared<std::string>();
  auto* intervalCmd =
      app.add_subcommand("interval", "Write the key interval, keeping the reader's script slot");
  intervalCmd->footer("Example: tavrix-cli --reader-port usb-0000:00:14.0-2 interval 20");
  intervalCmd->add_option("TEXT", *interval, "Key interval in units of 100 us, e.g. 16")
      ->required();
  commands.push_back({intervalCmd,
                      [interval](Context& c) {
                        return c.Finish(
                            tavrix::SetKeyInterval(c.Access(), AsLeftInTheBox(*interval)));
                      },
                      nullptr, true, std::nullopt, nullptr});
  commands.back().action = history::Action::kKeyInterval;
  commands.back().describe = [interval](history::Row& row) {
    row.interval = AsLeftInTheBox(*interval);
  };
}

}  // namespace tavrix_cli
