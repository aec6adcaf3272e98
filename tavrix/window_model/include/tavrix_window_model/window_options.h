#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "key_watch/reader_keyboard.h"
#include "reader_backends/backends.h"
#include "ui_common/window_args.h"

namespace tavrix_window {

// What Tavrix's windows take on their command line besides the shared options.
struct WindowOptions {
  // The card (its UID in hex) the simulated reader is presented each time Watch reader starts;
  // empty: none.
  std::string simCard;
};

// Adds --sim-card UID to the simulated readers' options, filling `options`.
ui_common::AddProgramOptions WindowOptionAdder(WindowOptions& options);

// Opens what Watch reader reads for the reader of `row` (counted from 0).
using SimulatedCardOpener =
    std::function<key_watch::KeyboardOpening(int row, const std::atomic<bool>& stop)>;

// What the simulated reader of a row stores; nullopt when there is none.
using SimulatedReaderOf = std::function<std::optional<reader_backends::SimulatedTyping>(int row)>;

// The simulated reader of the row, presented the card `uidHex` (as --sim-card checks it),
// typing it as its stored scripts say.
SimulatedCardOpener PresentSimulatedCard(SimulatedReaderOf readerOf, const std::string& uidHex);
// The same for the run's simulated readers; `backends` must outlive the opener.
SimulatedCardOpener PresentSimulatedCard(reader_backends::Backends& backends,
                                         const std::string& uidHex);

}  // namespace tavrix_window
