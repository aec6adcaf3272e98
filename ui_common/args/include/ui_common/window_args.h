#pragma once

#include <functional>
#include <string_view>

#include "reader_backends/backends.h"

namespace CLI {
class App;
}

namespace ui_common {

// Adds the options one program's windows take besides the shared ones (Brennor's
// --signature, say).
using AddProgramOptions = std::function<void(CLI::App& app)>;

// The command line of a window program: `--simulate` with the same --sim-* options as the
// command-line programs, `--history FILE` or `--no-history` as they take them, `--help` (or
// `-h`), and the program's own options. Read before the toolkit starts, so
// --help and a usage error need no display. Returns -1 to go on (with `options` set),
// otherwise the exit code: 0 after the usage on standard output for --help, 2 after the error
// and the usage on standard error for anything else.
int ParseWindowArguments(int argc, char** argv, std::string_view program,
                         std::string_view simulateHelp, reader_backends::LinkOptions& options,
                         const AddProgramOptions& addOptions = {});

}  // namespace ui_common
