#pragma once

#include <string_view>

namespace ui_common {

// The command line of a window program: `--simulate`, `--help` (or `-h`), nothing else. Read
// before the toolkit starts, so --help and a usage error need no display. Returns -1 to go on
// (with `simulate` set), otherwise the exit code: 0 after the usage on standard output for
// --help, 2 after it on standard error for anything else.
int ParseWindowArguments(int argc, char** argv, std::string_view program,
                         std::string_view simulateHelp, bool& simulate);

}  // namespace ui_common
