// The terminal's interrupt during an action that changes a reader, sent to a real tavrix-cli on
// the simulated reader: the action stops before its next report and leaves its row.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli_runner.h"

namespace {

TEST(TavrixCliSignals, AnInterruptedActionLeavesItsRow) {
  const std::string script = ::testing::TempDir() + "tavrix_signals.cfg";
  std::ofstream(script) << "// one script\nS001:01 02\nR001:00E4\n";
  struct Case {
    std::vector<std::string> command;
    const char* action;
  };
  const Case cases[] = {
      {{"set", "--format", "decimal"}, "set"},
      {{"load", script}, "load"},
      {{"interval", "20"}, "interval"},
      {{"send", "E0 03"}, "send"},
  };
  std::vector<std::unique_ptr<ChildProcess>> runs;
  std::vector<std::string> histories;
  for (const Case& c : cases) {
    histories.push_back(::testing::TempDir() + "tavrix_signals_" + c.action + ".db");
    std::vector<std::string> args = {"--simulate", "--trace", "--history", histories.back()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    runs.push_back(std::make_unique<ChildProcess>(TAVRIX_CLI, args));
  }
  // Each reader waits half a second once it is open, before the first report: the interrupt
  // arrives in that pause.
  for (auto& run : runs) {
    ASSERT_TRUE(run->ReadUntilErr("~ wait 500\n")) << run->err;
    run->Signal(SIGINT);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.action);
    ChildProcess& run = *runs[i];
    EXPECT_EQ(run.Wait(), 1) << run.err;
    // Not one report after the interrupt.
    const std::string afterPause = run.err.substr(run.err.find("~ wait 500\n"));
    EXPECT_EQ(afterPause.find("\n> "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tavrix-cli: interrupted"), std::string::npos) << run.err;
    const CliRun shown = RunCli(TAVRIX_CLI, "--history '" + histories[i] + "' history");
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find(std::string("\t") + c.action +
                             "\tsim-1\tSimulated Reader\tfailed "
                             "(interrupted): "),
              std::string::npos)
        << shown.out;
  }
}

}  // namespace
