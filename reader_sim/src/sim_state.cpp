/*
 * Writes the readers' state as text, one block per reader, in the form ParseSimState reads back.
 */
#include "reader_sim/sim_state.h"

#include "reader_link/hex_codec.h"

namespace reader_sim {

std::string FormatSimState(const std::vector<const SimReaderModel*>& readers, bool located) {
  std::string text;
  int row = 0;
  for (const SimReaderModel* reader : readers) {
    // The separator goes before each block but the first, because the parser refuses a text that
    // ends in an empty line.
    if (row > 0) text += '\n';
    ++row;
    text += "reader " + std::to_string(row) + '\n';
    text += std::string("mode ") + (reader->mode() == SimMode::kIsp ? "boot" : "normal") + '\n';
    text += "interval " + std::to_string(reader->interval) + '\n';
    text += "slot " + std::to_string(reader->slot) + '\n';
    text += std::string("started ") + (reader->started ? "1" : "0") + '\n';
    for (const auto& script : reader->scripts) {
      text += "script " +
              reader_link::SharedHexCodec().BytesToHexText(script.data(), script.size()) + '\n';
    }
    // Newly written bytes take precedence over the kept line; after an erase both are empty and "0
    // -" is written.
    if (reader->ispImage.empty() && !reader->keptImage.empty()) {
      text += "image " + reader->keptImage + '\n';
    } else {
      text += "image " + std::to_string(reader->ispImage.size()) + ' ' +
              (reader->ispImage.empty() ? std::string("-") : Sha256Hex(reader->ispImage)) + '\n';
    }
    if (!located) text += "location none\n";
  }
  return text;
}

}  // namespace reader_sim
