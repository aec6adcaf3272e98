#pragma once

#include <string_view>

#include "reader_backends/backends.h"

namespace ui_common {

// The command line of a window program: `--simulate` with the same --sim-* options as the
// command-line programs, `--history FILE` or `--no-history` as they take them, `--help` (or
// `-h`), nothing else. Read before the toolkit starts, so
// --help and a usage error need no display. Returns -1 to go on (with `options` set),
// otherwise the exit code: 0 after the usage on standard output for --help, 2 after the error
// and the usage on standard error for anything else.
int ParseWindowArguments(int argc, char** argv, std::string_view program,
                         std::string_view simulateHelp, reader_backends::LinkOptions& options);

}  // namespace ui_common
