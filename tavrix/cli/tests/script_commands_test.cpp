/*
 * Runs the load and interval commands of the real program on its simulated reader and checks both
 * what the user is told and what the reader is sent. One test compares the exit code and the whole
 * standard output. The other adds --trace and picks the parameter report out of standard error.
 * Script files go into the temporary folder first, and their paths are then passed on the command
 * line.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cli_runner.h"

namespace {

CliRun Tavrix(const std::string& args) {
  return RunCli(TAVRIX_CLI, args);
}

// The stream is a temporary, so the file is complete and closed before its path is returned and
// the program opens it.
std::string WriteCfg(const std::string& name, const std::string& content) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The first output report of a traced run that carries `code` in byte 4.
std::string TracedReport(const std::string& trace, const std::string& code) {
  const auto pos = trace.find("> 00 00 07 00 " + code);
  // 28 characters are the two of "> " plus nine hex pairs and the eight spaces between them. The
  // empty text for a missing report fails the caller's comparison.
  return pos == std::string::npos ? "" : trace.substr(pos, 28);
}

TEST(TavrixCliScripts, LoadAndIntervalOutcomes) {
  const std::string good = WriteCfg("cli_good.cfg", "// one script\nS001:01 02\nR001:00E4\n");
  struct Case {
    std::string args;
    int exitCode;
    std::string lastLine;
  };
  const Case cases[] = {
      {"load '" + good + "'", 0, "Load Config Success!"},
      {"load '" + good + "' --slot 2 --interval 7", 0, "Load Config Success!"},
      // An empty text names no file: a usage error, not the window's "no file chosen".
      {"load ''", 2, ""},
      {"load '" + testing::TempDir() + "no_such.cfg'", 1, "Open config file failure!"},
      {"load '" + MakeFifo("cli_fifo.cfg") + "'", 1, "Open config file failure!"},
      {"load '" + testing::TempDir() + "'", 1, "Open config file failure!"},
      {"load '" + good + "' --interval 0", 1, "Keys Time Err!"},
      {"load '" + good + "' --interval ''", 1, "Keys Time Err!"},
      {"--sim-refuse 3 load '" + good + "'", 1, "Load Config Err!"},
      {"--reader Nobody load '" + good + "'", 1, "Please make sure device is valid!"},
      {"load '" + good + "' --slot 3", 2, ""},
      {"load", 2, ""},
      {"interval 16", 0, "Set Time Success!"},
      {"interval ''", 0, "Set Time Success!"},
      {"--sim-refuse 1 interval 16", 1, "Read Parameter Err!"},
      {"--sim-refuse 2 interval 16", 1, "Set Parameter Err!"},
      {"interval", 2, ""},
  };
  for (const auto& c : cases) {
    const auto run = Tavrix("--simulate " + c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args;
    if (!c.lastLine.empty()) {
      EXPECT_EQ(run.out, c.lastLine + "\n") << c.args;
    }
  }
}

TEST(TavrixCliScripts, IntervalTextIsClampedAsTheBoxWould) {
  const std::string good = WriteCfg("cli_clamp.cfg", "S001:01\nR001:00E4\n");
  struct Case {
    std::string args;
    std::string writeParameters;
  };
  // Three bytes follow E2: the interval, 00 and the slot counted from 0. No interval gives 10
  // (16), 300 and -5 both give FF, and --slot 2 gives 01. The last byte is the XOR of those before
  // it: 07 ^ E2 ^ 10 = F5.
  const Case cases[] = {
      {"load '" + good + "'", "> 00 00 07 00 E2 10 00 00 F5"},
      {"load '" + good + "' --slot 2 --interval 300", "> 00 00 07 00 E2 FF 00 01 1B"},
      {"interval 300", "> 00 00 07 00 E2 FF 00 00 1A"},
      {"interval -- -5", "> 00 00 07 00 E2 FF 00 00 1A"},
      {"interval 7", "> 00 00 07 00 E2 07 00 00 E2"},
  };
  for (const auto& c : cases) {
    const auto run = Tavrix("--simulate --trace " + c.args);
    EXPECT_EQ(run.exitCode, 0) << c.args;
    EXPECT_EQ(TracedReport(run.err, "E2"), c.writeParameters) << c.args;
  }
}

}  // namespace
