/*
 * Ends a run that stops before its normal output, either as plain text or as one JSON object on a
 * line. In both forms the explanation also goes to standard error, so a person sees it even when
 * standard output is read by a program.
 */
#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli_common/cli_session.h"
#include "reader_link/json_text.h"

namespace cli_common {

// Works on the raw arguments, so it can be asked before parsing or after it failed. What follows
// "--" is not an option: `tool -- --json` gives false.
bool JsonAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--json" || arg.starts_with("--json=")) return true;
  }
  return false;
}

// Writes ok as false whatever the outcome holds, so it is meant for failures only.
std::string EarlyEndJson(const reader_link::Outcome& outcome) {
  nlohmann::ordered_json object = {{"ok", false}, {"message", outcome.message}};
  if (!outcome.reason.empty()) object["reason"] = outcome.reason;
  // A reason or a recording's words need not be UTF-8: kept escaped, never refused.
  return reader_link::DumpJson(object) + '\n';
}

int EndEarly(std::ostream& out, std::ostream& err, std::string_view program,
             const reader_link::Outcome& outcome, bool json) {
  if (!json) {
    const int code = Finish(out, outcome);
    PrintReason(err, program, outcome);
    return code;
  }
  out << EarlyEndJson(outcome);
  out.flush();
  PrintReason(err, program, outcome);
  return outcome.ok ? kExitSuccess : kExitFailure;
}

int UsageError(std::string_view program, std::string_view message, bool json) {
  std::cerr << program << ": " << message << '\n';
  if (json)
    std::cout << EarlyEndJson(
        reader_link::Outcome::Failure(reader_link::FailureKind::kBadInput, message));
  std::cout.flush();
  return kExitUsage;
}

}  // namespace cli_common
