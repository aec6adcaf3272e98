/*
 * Runs the CLI11 parser and reduces its outcome to "go on" or an exit code.
 */
#include "command_line.h"

namespace reader_sim {

int ParseDeviceCommandLine(CLI::App& app, const std::string& usage, int argc, char** argv) {
  app.failure_message([usage](const CLI::App* failed, const CLI::Error& e) {
    return failed->get_name() + ": " + e.what() + "\n" + usage;
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Called for its printing only: CLI11's own error code gives way to 2.
    app.exit(e);
    return 2;
  }
  return -1;
}

}  // namespace reader_sim
