/*
 * Turns a history row into text for people: what the action wrote, how it ended, and both joined
 * with the rest into one tab-separated line. WrittenText and OutcomeText return outside text raw
 * and RowLine escapes it, so a caller that shows either of them directly has to escape the result
 * itself.
 */
#include "history/row_text.h"

#include "reader_link/shown_text.h"

namespace history {

std::string WrittenText(const Row& row) {
  switch (row.action) {
    case Action::kSet:
      return row.setOptions;
    case Action::kScriptLoad:
      // A missing slot shows as "?" and an empty hash as "unread", so the text keeps its shape
      // when a value was not recorded.
      return "slot " + (row.scriptSlot ? std::to_string(*row.scriptSlot) : std::string("?")) +
             ", interval " + row.interval + ", " + row.scriptPath + " (sha256 " +
             (row.scriptSha256.empty() ? std::string("unread") : row.scriptSha256) + ')';
    case Action::kKeyInterval:
      return "interval " + row.interval;
    case Action::kTestCommand:
      return "command " + row.command;
    case Action::kFlash:
      return (row.imageSize ? std::to_string(*row.imageSize) : std::string("?")) +
             " bytes, sha256 " + row.imageSha256 + ", signature " + row.signatureState;
  }
  return {};
}

std::string OutcomeText(const Row& row) {
  if (row.ok) return "ok";
  return "failed (" + row.failureKind + "): " + row.message;
}

std::string RowLine(const Row& row) {
  using reader_link::EscapeForTerminal;
  std::string line = row.time;
  line += '\t' + row.program + ' ' + row.version;
  line += '\t' + std::string(ActionName(row.action));
  line += '\t' + EscapeForTerminal(row.readerLocation);
  line += '\t' + EscapeForTerminal(row.readerName);
  line += '\t' + EscapeForTerminal(OutcomeText(row));
  line += '\t' + EscapeForTerminal(WrittenText(row));
  line += '\t' + std::to_string(row.durationMs) + " ms";
  return line;
}

}  // namespace history
