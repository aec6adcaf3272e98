#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace reader_sim {

// Parses a device program's options, each given once or the last one counting. Returns -1 to
// go on, or the exit code: 0 after --help (the help on standard output), 2 after a usage error
// (the program's name, the error and then `usage` on standard error).
int ParseDeviceCommandLine(CLI::App& app, const std::string& usage, int argc, char** argv);

}  // namespace reader_sim
