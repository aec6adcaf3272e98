/*
 * Registers the watch subcommand and runs it: the keys a reader types are collected per card and
 * printed as text or JSON. A run settles the layout, reads the reader's key interval, opens a key
 * source, simulated or real, and hands it to RunWatch, which reports each card to PrintCards. The
 * result then becomes an outcome and an exit code. A process-wide stop flag links the signal
 * handlers to the key source, so it is cleared before a source is opened.
 */
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>

#include "key_watch/layout_typing.h"
#include "key_watch/reader_keyboard.h"
#include "key_watch/sim_keyboard.h"
#include "key_watch/us_keyboard.h"
#include "reader_actions/key_interval.h"
#include "reader_backends/help_format.h"
#include "reader_link/hex_codec.h"
#include "reader_link/regular_file.h"
#include "tavrix_cli.h"

namespace tavrix_cli {
namespace {

// Set by Ctrl-C (or kill) while watching; the watch then ends the way it ends on any other
// path, releasing the keyboard.
std::atomic<bool> stopWatching{false};

// A signal handler may do very little, so this one just sets the flag, and the watch ends in
// normal code.
extern "C" void StopWatching(int) {
  stopWatching.store(true);
}

struct WatchArgs {
  // 0 means --count was not given, since the option itself accepts 1 to 1000000.
  int count = 0;
  std::string timeout;  // seconds, as given; checked by TimeoutText
  std::string layout;
  std::string simCard;  // hex UID; empty: no card is presented
};

// Seconds as a plain decimal number ("2", "1.99") from 0.1 to 1000000: no sign, exponent,
// hex or words such as nan, which would read as numbers and wait forever.
std::optional<double> TimeoutSeconds(const std::string& text) {
  const auto dot = text.find('.');
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Without a point, `dot` is npos and substr takes the whole text. Both views point into `text`
  // and copy nothing.
  const std::string_view whole = std::string_view(text).substr(0, dot);
  const std::string_view fraction =
      dot == std::string::npos ? std::string_view() : std::string_view(text).substr(dot + 1);
  // "2." is refused for its empty fraction and ".5" for its empty whole part. Seven digits are
  // enough for 1000000, so 99999999 stops here, and so does a short number padded with zeros to
  // eight digits.
  if (whole.empty() || !digits(whole) || !digits(fraction) ||
      (dot != std::string::npos && fraction.empty()) || whole.size() > 7) {
    return std::nullopt;
  }
  // The digits are added up by hand, so the locale's decimal sign plays no part. "1.99" becomes 1,
  // then 1.9, then 1.99.
  double seconds = 0;
  for (const char c : whole) seconds = seconds * 10 + (c - '0');
  double scale = 0.1;
  for (const char c : fraction) {
    seconds += (c - '0') * scale;
    scale /= 10;
  }
  if (seconds < 0.1 || seconds > 1e6) return std::nullopt;
  return seconds;
}

CLI::Validator TimeoutText() {
  // CLI11 takes an empty string from a validator as accepted and other text as the error to show.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (!TimeoutSeconds(text)) {
          return "must be a number of seconds from 0.1 to 1000000, written with digits and at "
                 "most one point, such as 2 or 1.5";
        }
        return {};
      },
      "S");
}

// The row the choice names: the selected one, or the first of the typed name.
const reader_link::ReaderEntry* ChosenRow(const Context& c) {
  // A selected index inside the table wins over the typed name. The returned pointer points into
  // the table's rows, so it holds as long as they are not changed.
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
    // Flushed per card, so that a program reading through a pipe gets each one as it is seen.
    out_.flush();
  }

 private:
  std::ostream& out_;
  bool json_;
};

int RunWatchCommand(Context& c, const WatchArgs& args, bool json) {
  // Checked before the reader is read, so a wrong layout name ends as a usage error with no reader
  // needed.
  auto layout = key_watch::ChooseLayout(args.layout);
  if (!layout.error.empty()) {
    c.err << "tavrix-cli: --layout: " << layout.error << '\n';
    return cli_common::kExitUsage;
  }
  const bool simulated = c.session != nullptr && c.session->simulated();
  const auto [opened, interval] = tavrix::ReadKeyInterval(c.Access());
  if (!opened) {
    c.outcome = opened;
    if (json) c.err << "tavrix-cli: " << opened.message << '\n';
    return cli_common::EndEarly(c.out, c.err, "tavrix-cli", opened, json);
  }
  // A reader that opened but gave no interval is still watched; `interval` then goes to the
  // options empty.
  if (!interval) c.err << "tavrix-cli: the key interval could not be read from the reader\n";
  const reader_link::ReaderEntry* row = ChosenRow(c);

  // A stop left over from an earlier watch in this process would otherwise still be set for this
  // one.
  stopWatching.store(false);
  bool spaceEndsCard = false;
  key_watch::SteadyWatchClock clock;
  key_watch::KeyboardOpening keyboard;
  if (simulated) {
    // The simulated reader types the card as its stored scripts say, at its key interval.
    key_watch::SimulatedCard card;
    if (!args.simCard.empty()) {
      std::vector<std::uint8_t> uid;
      reader_link::HexCodec().HexTextToBytes(args.simCard, uid);
      const auto index = static_cast<int>(row - c.table.rows.data());
      if (const auto reader = c.session->SimulatedReader(index)) {
        card = key_watch::PresentSimulatedCard(reader->scripts, reader->interval, uid);
        spaceEndsCard = card.spaceEndsCard;
      }
      if (const std::string note = key_watch::SimulatedCardNote(card); !note.empty()) {
        // Advice to run set is dropped when the scripts need data the card does not hold, because
        // another set would not supply it.
        c.err << "tavrix-cli: " << note
              << (card.needsCardData ? "" : " (run set first, with the same --sim-state)") << '\n';
      }
    }
    // With no card given, `card` keeps its defaults and the source is still created, so the watch
    // runs and reports that no card came. The source and RunWatch share one clock.
    keyboard.source = std::make_unique<key_watch::SimKeySource>(card.reports, card.interval, clock,
                                                                &stopWatching);
  } else if (row != nullptr) {
    keyboard = key_watch::OpenReaderKeyboard(*row, stopWatching);
  } else {
    keyboard.failure = key_watch::KeyboardFailure::kNoKeyboard;
  }
  // An empty source means the keyboard could not be opened. The remedy is printed first, then the
  // outcome; with --json both messages go to standard error.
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
  // An absent --timeout is an empty string, which parses to nothing and leaves the option's
  // default in place.
  if (const auto seconds = TimeoutSeconds(args.timeout)) {
    // Adding 0.5 before the cast rounds to the nearest microsecond. A product that lands just
    // under 1990000 for "1.99" would otherwise be cut to 1989999.
    options.timeout = key_watch::Micros(static_cast<std::int64_t>(*seconds * 1e6 + 0.5));
    options.timeoutText = args.timeout;
  }
  options.interval = interval;
  options.layouts = layout.Layouts();
  // Where the simulated reader is known to type Space after the card only, Space ends a card.
  if (spaceEndsCard) options.endKeys.push_back(key_watch::kCodeSpace);
  PrintCards printer(c.out, json);
  // std::signal returns the handler it replaces; both are kept so they can be put back after the
  // watch.
  const auto previousInt = std::signal(SIGINT, StopWatching);
  const auto previousTerm = std::signal(SIGTERM, StopWatching);
  const auto result = key_watch::RunWatch(*keyboard.source, clock, options, printer);
  keyboard.source.reset();  // the keyboard is released before anything else is said
  // Restored after the source is gone: a second Ctrl-C during the release still just sets the flag
  // and does not end the process with the keyboard held.
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);

  const auto outcome = key_watch::WatchOutcome(result, options);
  // Standard output carries nothing but card objects here, so the summary and reason go to
  // standard error. This path returns without Finish and therefore records the outcome itself.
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
  // Parsing fills this struct after the function has returned. The command's lambda holds a shared
  // copy that keeps it alive, whereas `json` is captured by reference and must outlive the
  // commands.
  auto args = std::make_shared<WatchArgs>();
  auto* watch = app.add_subcommand(
      "watch", "Show what the reader types for each card presented, and how fast");
  watch->footer("Example: tavrix-cli --simulate --sim-card 04A1B2C3 watch --count 1");
  watch->add_option("--count", args->count, "Stop after N cards")
      ->type_name("N")
      ->check(reader_backends::WholeNumber(1, 1000000));
  watch->add_option("--timeout", args->timeout, "Stop after S seconds")
      ->type_name("S")
      ->check(TimeoutText());
  watch
      ->add_option("--layout", args->layout,
                   "Compare with this keyboard layout (such as fr or de(nodeadkeys)) instead "
                   "of the desktop's")
      ->type_name("NAME");
  watch->add_flag("--json", json, "One JSON object per card");
  // Added to the app and not to the subcommand, so it is written before the word watch, as in the
  // footer's example.
  reader_backends::AddSimCardOption(
      app, args->simCard,
      "The simulated reader is presented this card (its UID in hex) once when watch starts");
  commands.push_back({watch, [args, &json](Context& c) { return RunWatchCommand(c, *args, json); },
                      nullptr, false, std::nullopt, nullptr});
}

}  // namespace tavrix_cli
