/*
 * Turns a card UID given as hex text into what the window opens when it watches a simulated
 * reader. One function registers the option that fills the text; the PresentSimulatedCard
 * overloads decode it once and return a callable that looks up the reader of a row each time it
 * runs.
 */
#include "tavrix_window_model/window_options.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <vector>

#include "key_watch/sim_keyboard.h"
#include "reader_link/hex_codec.h"

namespace tavrix_window {

ui_common::AddProgramOptions WindowOptionAdder(WindowOptions& options) {
  return [&options](CLI::App& app) {
    reader_backends::AddSimCardOption(
        app, options.simCard,
        "The simulated reader is presented this card (its UID in hex) each time Watch reader "
        "starts");
  };
}

SimulatedCardOpener PresentSimulatedCard(reader_backends::Backends& backends,
                                         const std::string& uidHex) {
  // The callable keeps a reference, so the backends must outlive it.
  return PresentSimulatedCard([&backends](int row) { return backends.SimulatedReader(row); },
                              uidHex);
}

SimulatedCardOpener PresentSimulatedCard(SimulatedReaderOf readerOf, const std::string& uidHex) {
  std::vector<std::uint8_t> uid;
  reader_link::HexCodec().HexTextToBytes(uidHex, uid);
  return [readerOf = std::move(readerOf), uid](int row, const std::atomic<bool>& stop) {
    key_watch::SimulatedCard card;
    // With no reader in that row the card stays default-constructed and is still opened below.
    if (const auto reader = readerOf(row)) {
      card = key_watch::PresentSimulatedCard(reader->scripts, reader->interval, uid);
    }
    return key_watch::OpenSimulatedCard(card, stop);
  };
}

}  // namespace tavrix_window
