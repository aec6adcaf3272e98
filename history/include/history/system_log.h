#pragma once

#include <cstdint>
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

// One entry of the Windows Event Log: the event id of the action (the message table's), whether
// it is a warning (the action failed) and the insertion strings %1 to %20, each always given,
// empty where the action has no value: program, version, reader name, location, outcome (ok or
// the failure kind), status message, time, duration in ms, vendor id, product id, serial
// number, set options, script path, script SHA-256, script slot, key interval, test command,
// image size, image SHA-256, signature state. Outside text is escaped as in MESSAGE: the
// strings are shown inside the entry's text.
struct EventEntry {
  std::uint32_t eventId = 0;
  bool warning = false;
  std::vector<std::string> strings;
};
EventEntry EventEntryOf(const Row& row);

// The one-line message of an entry: "tavrix-cli set on \"NAME\" at LOCATION: ok".
std::string LogMessage(const Row& row);

}  // namespace history
