#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "history/row.h"

namespace history {

// The fixed message id of each action's entry (32 hex digits), what a log query selects on.
std::string_view MessageIdOf(Action action);

// One log entry's fields in order as NAME=value, MESSAGE_ID and MESSAGE first; the fields an
// action has no value for are left out. Values are the row's text as it is: the log's own
// format carries any byte.
std::vector<std::string> LogFields(const Row& row);

// The one-line message of an entry: "tavrix-cli set on \"NAME\" at LOCATION: ok".
std::string LogMessage(const Row& row);

}  // namespace history
