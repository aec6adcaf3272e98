#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "key_watch/layout_typing.h"
#include "key_watch/reader_keyboard.h"
#include "key_watch/sim_keyboard.h"
#include "key_watch/typing_model.h"
#include "reader_link/hex_codec.h"
#include "reader_link/native_text.h"
#include "reader_link/reader_frame.h"
#include "reader_link/regular_file.h"
#include "reader_sim/sim_state_read.h"
#include "tavrix_cli.h"

namespace tavrix_cli {
namespace {

// Set by Ctrl-C (or kill) while watching; the watch then ends the way it ends on any other
// path, releasing the keyboard.
std::atomic<bool> stopWatching{false};

extern "C" void StopWatching(int) {
  stopWatching.store(true);
}

struct WatchArgs {
  int count = 0;
  double timeoutSeconds = 0;
  std::string layout;
  std::string simCard;  // hex UID; empty: no card is presented
  CLI::Option* simState = nullptr;
};

// A card UID as the simulated reader holds it: hex digits, 4 to 10 bytes, as UIDs come.
CLI::Validator UidText() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const bool hex =
            !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!hex || text.size() % 2 != 0 || text.size() < 8 || text.size() > 20) {
          return "must be 4 to 10 bytes as hex digits, such as 04A1B2C3";
        }
        return {};
      },
      "UID");
}

// The simulated readers start from the state an earlier run left in --sim-state FILE, so a
// `set` before the watch decides what the reader types. False when FILE holds something else.
bool StartFromStateFile(reader_sim::SimBackend& sim, const std::string& path, std::ostream& err) {
  std::ifstream in(reader_link::NativePath(path), std::ios::binary);
  if (!in) return true;  // no earlier run
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto readers = reader_sim::ParseSimState(text);
  if (!readers) {
    err << "tavrix-cli: --sim-state: " << path << " is not a simulated readers' state file\n";
    return false;
  }
  for (std::size_t i = 0; i < readers->size(); ++i) {
    sim.WithReader(i, [&](reader_sim::SimReaderModel& reader) {
      reader_sim::ApplySimState((*readers)[i], reader);
    });
  }
  return true;
}

// The key interval, read with the reader's parameters; nullopt when it cannot be.
std::optional<std::uint8_t> ReadInterval(Context& c, reader_link::Outcome* failed) {
  auto opened = tavrix::OpenChosenReader(c.Access());
  if (!opened) {
    *failed = opened;
    return std::nullopt;
  }
  reader_link::Report parameters{};
  if (!reader_link::SendNamedCommand(*opened.device, reader_link::cmd::kReadParameters, {},
                                     &parameters)) {
    return std::nullopt;
  }
  return parameters[5];
}

// The row the choice names: the selected one, or the first of the typed name.
const reader_link::ReaderEntry* ChosenRow(const Context& c) {
  const int selected = c.choice.selectedIndex;
  if (selected >= 0 && selected < c.table.count) {
    return &c.table.rows[static_cast<std::size_t>(selected)];
  }
  for (int row = 0; row < c.table.count; ++row) {
    if (c.table.rows[static_cast<std::size_t>(row)].productName == c.choice.boxText) {
      return &c.table.rows[static_cast<std::size_t>(row)];
    }
  }
  return nullptr;
}

class PrintCards final : public key_watch::WatchObserver {
 public:
  PrintCards(std::ostream& out, bool json) : out_(out), json_(json) {}
  void Card(const key_watch::CardLine& card) override {
    out_ << (json_ ? key_watch::FormatCardJson(card) : key_watch::FormatCardText(card)) << '\n';
    out_.flush();
  }

 private:
  std::ostream& out_;
  bool json_;
};

int RunWatchCommand(Context& c, const WatchArgs& args, bool json) {
  auto layout = key_watch::ChooseLayout(args.layout);
  if (!layout.error.empty()) {
    c.err << "tavrix-cli: --layout: " << layout.error << '\n';
    return cli_common::kExitUsage;
  }
  reader_sim::SimBackend* sim = c.session != nullptr ? c.session->sim() : nullptr;
  if (sim != nullptr && args.simState != nullptr && args.simState->count() > 0 &&
      !StartFromStateFile(*sim, args.simState->as<std::string>(), c.err)) {
    return cli_common::kExitUsage;
  }
  reader_link::Outcome openFailure;
  const auto interval = ReadInterval(c, &openFailure);
  if (!openFailure.message.empty()) {
    c.outcome = openFailure;
    if (json) c.err << "tavrix-cli: " << openFailure.message << '\n';
    return cli_common::EndEarly(c.out, c.err, "tavrix-cli", openFailure, json);
  }
  if (!interval) c.err << "tavrix-cli: the key interval could not be read from the reader\n";
  const reader_link::ReaderEntry* row = ChosenRow(c);

  stopWatching.store(false);
  key_watch::SteadyWatchClock clock;
  key_watch::KeyboardOpening keyboard;
  if (sim != nullptr) {
    // The simulated reader types the card as its stored scripts say, at its key interval.
    std::vector<key_watch::Stroke> strokes;
    std::uint8_t simInterval = 0;
    if (!args.simCard.empty()) {
      std::vector<std::uint8_t> uid;
      reader_link::HexCodec().HexTextToBytes(args.simCard, uid);
      const auto index = static_cast<std::size_t>(row - c.table.rows.data());
      sim->WithReader(index, [&](reader_sim::SimReaderModel& reader) {
        strokes = key_watch::TypeCard(reader.scripts, uid);
        simInterval = reader.interval;
      });
      // A fresh simulated reader holds no output instructions: say so rather than wait for
      // keys that never come.
      if (strokes.empty()) {
        c.err << "tavrix-cli: the simulated reader's output instructions type nothing for this "
                 "card (run set first, with the same --sim-state)\n";
      }
    }
    keyboard.source =
        std::make_unique<key_watch::SimKeySource>(strokes, simInterval, clock, &stopWatching);
  } else if (row != nullptr) {
    keyboard = key_watch::OpenReaderKeyboard(*row, stopWatching);
  } else {
    keyboard.failure = key_watch::KeyboardFailure::kNoKeyboard;
  }
  if (!keyboard.source) {
    if (const auto fix = key_watch::KeyboardFailureFix(keyboard); !fix.empty()) {
      (json ? c.err : c.out) << fix << '\n';
    }
    c.outcome = key_watch::KeyboardFailureOutcome(keyboard);
    if (json) c.err << "tavrix-cli: " << c.outcome.message << '\n';
    return cli_common::EndEarly(c.out, c.err, "tavrix-cli", c.outcome, json);
  }
  if (!keyboard.note.empty()) c.err << "tavrix-cli: " << keyboard.note << '\n';
  if (!layout.note.empty()) c.err << "tavrix-cli: " << layout.note << '\n';

  key_watch::WatchOptions options;
  options.count = args.count;
  if (args.timeoutSeconds > 0) {
    options.timeout = key_watch::Micros(static_cast<std::int64_t>(args.timeoutSeconds * 1e6));
  }
  options.interval = interval;
  options.layout = layout.typing.get();
  PrintCards printer(c.out, json);
  const auto previousInt = std::signal(SIGINT, StopWatching);
  const auto previousTerm = std::signal(SIGTERM, StopWatching);
  const auto result = key_watch::RunWatch(*keyboard.source, clock, options, printer);
  keyboard.source.reset();  // the keyboard is released before anything else is said
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);

  const auto outcome = key_watch::WatchOutcome(result, options);
  if (json) {
    c.outcome = outcome;
    c.err << "tavrix-cli: " << outcome.message << '\n';
    cli_common::PrintReason(c.err, "tavrix-cli", outcome);
    return outcome.ok ? cli_common::kExitSuccess : cli_common::kExitFailure;
  }
  return c.Finish(outcome);
}

}  // namespace

void RegisterWatchCommand(CLI::App& app, std::vector<Command>& commands, bool& json) {
  auto args = std::make_shared<WatchArgs>();
  auto* watch = app.add_subcommand(
      "watch", "Show what the reader types for each card presented, and how fast");
  watch->add_option("--count", args->count, "Stop after N cards")
      ->type_name("N")
      ->check(CLI::Range(1, 1000000));
  watch->add_option("--timeout", args->timeoutSeconds, "Stop after S seconds")
      ->type_name("S")
      ->check(CLI::Range(0.1, 1e6));
  watch->add_option("--layout", args->layout,
                    "Compare with this keyboard layout (such as fr or de(nodeadkeys)) instead "
                    "of the desktop's");
  watch->add_flag("--json", json, "One JSON object per card");
  auto* simCard = app.add_option("--sim-card", args->simCard,
                                 "The simulated reader is presented this card (its UID in hex) "
                                 "once when watch starts")
                      ->check(UidText());
  if (auto* simulate = app.get_option_no_throw("--simulate")) simCard->needs(simulate);
  args->simState = app.get_option_no_throw("--sim-state");
  commands.push_back({watch, [args, &json](Context& c) { return RunWatchCommand(c, *args, json); },
                      nullptr, false});
}

}  // namespace tavrix_cli
