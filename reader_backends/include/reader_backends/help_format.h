#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace CLI {
class App;
class FormatterBase;
class Option;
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

// An empty text where a reader or a file is named is a mistake (an unset shell variable), not
// "not given": it would choose the first reader or no file at all. "an empty WHAT".
CLI::Validator NotEmpty(std::string what, std::string name);

// A FILE option given as an empty text is a usage error, not "no file given".
void RequireFileName(CLI::Option* option);
// The same for a file the run writes, which is also refused when it is there but is not a
// regular file (a FIFO would block the end of the run; a folder or device cannot take it), or
// cannot be written.
void RequireRegularOutput(CLI::Option* option);

}  // namespace reader_backends
