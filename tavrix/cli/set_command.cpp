#include <CLI/CLI.hpp>

#include "tavrix_cli.h"

namespace tavrix_cli {

// The set subcommand arrives with the card configuration procedures.
void RegisterSetCommand(CLI::App&, std::vector<Command>&) {}

}  // namespace tavrix_cli
