#pragma once

#include <string>
#include <string_view>

#include "card_config/set_procedure.h"
#include "history/row.h"

// What each Tavrix action that changes a reader puts into its history row, the same from the
// command line and from the window.
namespace tavrix {

// The set options that make the same choices again. A MifareOne key other than the default is
// a secret the history and the system's log must not spread: it is left out.
std::string SetOptionsText(const SetInputs& inputs);

// A key interval as the box holds it once the user has left it (clamped to its range).
std::string IntervalAsLeftInTheBox(std::string_view typed);

void DescribeSet(history::Row& row, const SetInputs& inputs);
// `slot` 1 or 2; the file's absolute path and its SHA-256 as it is when the load begins (left
// empty when it cannot be read or is longer than a load takes: a huge file is never read whole).
void DescribeScriptLoad(history::Row& row, int slot, const std::string& path,
                        std::string_view intervalText);
void DescribeKeyInterval(history::Row& row, std::string_view intervalText);
void DescribeTestCommand(history::Row& row, std::string_view cmdText);

}  // namespace tavrix
