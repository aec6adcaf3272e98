#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace CLI {
class App;
class FormatterBase;
class Validator;
}  // namespace CLI

namespace reader_backends {

// The headings --help groups options under, in the order it shows them; options in no group
// of these come after the recording's, and the simulated readers' options always last.
inline constexpr const char* kHelpReaderChoice = "Choosing the reader";
inline constexpr const char* kHelpOutput = "Output";
inline constexpr const char* kHelpRecording = "Recording and replay";
inline constexpr const char* kHelpSimulation = "Simulated readers (with --simulate)";

// Help that reads in a terminal: the usage line, the commands, the option groups above in that
// order, value words as the option names them (N, FILE, LOC) rather than the parser's types,
// every line within 80 columns, and the command's example (its footer) last. Set on an app and
// every subcommand once all options are added.
std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter();
void UseHelpFormatter(CLI::App& app);

// A whole number from `min` to `max`, said plainly when it is not one ("is not a number") or
// out of range ("is not from 1 to 16"; without a top, "is below 1").
CLI::Validator WholeNumber(std::int64_t min, std::int64_t max = INT64_MAX);

}  // namespace reader_backends
