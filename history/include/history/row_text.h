#pragma once

#include <string>

#include "history/row.h"

namespace history {

// How a row reads wherever it is shown (the history command, the windows' History dialog, the
// clipboard): one line, the fields separated by tabs, outside text (names, locations, paths,
// messages) escaped so that one row stays one line. No line end.
std::string RowLine(const Row& row);

// "ok", or "failed (KIND): MESSAGE", unescaped.
std::string OutcomeText(const Row& row);

// What the action wrote, unescaped: the set options, the script's slot, interval, path and
// digest, the interval, the raw command, or the image's size, digest and signature state.
std::string WrittenText(const Row& row);

}  // namespace history
