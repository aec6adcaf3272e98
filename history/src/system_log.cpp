/*
 * Builds from one history row the entries for two system logs: NAME=value fields for the journal,
 * and numbered insertion strings for the Windows Event Log. LogFields draws on the message id and
 * the one-line LogMessage, while EventEntryOf works from the row alone. They treat outside text
 * differently: the journal's own fields carry it raw, and the message line and the insertion
 * strings carry it escaped.
 */
#include "history/system_log.h"

#include "reader_link/shown_text.h"

namespace history {

std::string_view MessageIdOf(Action action) {
  // Fixed for good: a site's log queries select on them.
  switch (action) {
    case Action::kSet:
      return "4b0e6d1f8a3c4e52a9d7c1e6f2b8a043";
    case Action::kScriptLoad:
      return "7c2f9e1a5d6b4f80b3e4a8c9d1f2e357";
    case Action::kKeyInterval:
      return "a1d83f6c2e9b47d5816f0c4b7e3a9d26";
    case Action::kTestCommand:
      return "e58b2c7d9f1a43e6a0c5d8b3f7e19c64";
    case Action::kFlash:
      return "3f9a6e2b8c1d45f7b6e0a9d4c2f8e175";
  }
  // An action matched by no case gets the id of kSet, so MESSAGE_ID is never empty.
  return "4b0e6d1f8a3c4e52a9d7c1e6f2b8a043";
}

std::string LogMessage(const Row& row) {
  // The message is one line: outside text in it is escaped; the fields keep it whole.
  std::string text = row.program + ' ' + std::string(ActionName(row.action)) + " on \"" +
                     reader_link::EscapeForTerminal(row.readerName) + '"';
  if (!row.readerLocation.empty()) {
    text += " at " + reader_link::EscapeForTerminal(row.readerLocation);
  }
  text +=
      row.ok ? std::string(": ok")
             : ": failed (" + row.failureKind + "): " + reader_link::EscapeForTerminal(row.message);
  return text;
}

std::vector<std::string> LogFields(const Row& row) {
  // These fields are present whatever the row holds, so an empty location still gives
  // "READER_LOCATION="; the ones added after the list are left out when they have no value.
  std::vector<std::string> fields = {
      "MESSAGE_ID=" + std::string(MessageIdOf(row.action)),
      "MESSAGE=" + LogMessage(row),
      // Informational when it went well, a warning when a reader may be left half-written.
      std::string("PRIORITY=") + (row.ok ? "6" : "4"),
      "SYSLOG_IDENTIFIER=" + row.program,
      "PROGRAM_VERSION=" + row.version,
      "ACTION=" + std::string(ActionName(row.action)),
      "READER_NAME=" + row.readerName,
      "READER_LOCATION=" + row.readerLocation,
      "OUTCOME=" + (row.ok ? std::string("ok") : row.failureKind),
      "OUTCOME_MESSAGE=" + row.message,
      "DURATION_MS=" + std::to_string(row.durationMs),
      "ACTION_TIME=" + row.time,
  };
  const auto add = [&fields](const char* name, const std::string& value) {
    if (!value.empty()) fields.push_back(std::string(name) + '=' + value);
  };
  // Ids, slot and size are tested for presence, not for zero: a slot of 0 is still sent as
  // SCRIPT_SLOT=0.
  if (row.vendorId) add("READER_VENDOR_ID", IdHex(*row.vendorId));
  if (row.productId) add("READER_PRODUCT_ID", IdHex(*row.productId));
  add("READER_SERIAL", row.serialNumber);
  add("SET_OPTIONS", row.setOptions);
  add("SCRIPT_PATH", row.scriptPath);
  add("SCRIPT_SHA256", row.scriptSha256);
  if (row.scriptSlot) add("SCRIPT_SLOT", std::to_string(*row.scriptSlot));
  add("KEY_INTERVAL", row.interval);
  add("TEST_COMMAND", row.command);
  if (row.imageSize) add("IMAGE_SIZE", std::to_string(*row.imageSize));
  add("IMAGE_SHA256", row.imageSha256);
  add("IMAGE_SIGNATURE", row.signatureState);
  return fields;
}

// A string's position is its meaning here, so a field without a value stays as an empty string.
// Dropping or inserting one in the middle would shift every later field for whoever reads them by
// number.
EventEntry EventEntryOf(const Row& row) {
  const auto shown = [](const std::string& text) { return reader_link::EscapeForTerminal(text); };
  const auto number = [](const auto& value) {
    return value ? std::to_string(*value) : std::string();
  };
  EventEntry entry;
  // Fixed for good, as the message ids: an administrator's views and forwarding filter on them.
  switch (row.action) {
    case Action::kSet:
      entry.eventId = 1;
      break;
    case Action::kScriptLoad:
      entry.eventId = 2;
      break;
    case Action::kKeyInterval:
      entry.eventId = 3;
      break;
    case Action::kTestCommand:
      entry.eventId = 4;
      break;
    case Action::kFlash:
      entry.eventId = 5;
      break;
  }
  // A failed action is the only thing that raises the entry to a warning, matching PRIORITY 4
  // against 6 in the journal's fields.
  entry.warning = !row.ok;
  entry.strings = {
      row.program,
      row.version,
      shown(row.readerName),
      shown(row.readerLocation),
      row.ok ? std::string("ok") : row.failureKind,
      shown(row.message),
      row.time,
      std::to_string(row.durationMs),
      row.vendorId ? IdHex(*row.vendorId) : std::string(),
      row.productId ? IdHex(*row.productId) : std::string(),
      shown(row.serialNumber),
      shown(row.setOptions),
      shown(row.scriptPath),
      row.scriptSha256,
      number(row.scriptSlot),
      shown(row.interval),
      shown(row.command),
      number(row.imageSize),
      row.imageSha256,
      row.signatureState,
  };
  return entry;
}

}  // namespace history
