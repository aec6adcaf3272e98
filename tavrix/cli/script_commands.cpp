#include <CLI/CLI.hpp>

#include "tavrix_cli.h"

namespace tavrix_cli {

// The load and interval subcommands arrive with the script-file procedures.
void RegisterScriptCommands(CLI::App&, std::vector<Command>&) {}

}  // namespace tavrix_cli
