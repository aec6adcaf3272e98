#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace {

// A manual page's text without its font changes and escapes, as a reader of it sees it.
std::string ManText(const std::string& path) {
  std::string text = ReadAll(path);
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// --help, the manual page, the guide and the usage error name the same commands --json is for.
TEST(Words, JsonIsForTheSameCommandsEverywhere) {
  struct Case {
    const char* program;
    const char* man;
    std::string commands;
    std::string notForIt;  // a command line --json is not for
  };
  const std::vector<Case> cases = {
      {TAVRIX_CLI, "tavrix-cli.1.in", "list, watch, doctor and --all", "--simulate --json set"},
      {BRENNOR_CLI, "brennor-cli.1.in", "list, flash --all and doctor",
       "--simulate --json flash x.cvok"},
  };
  const std::string guide =
      std::regex_replace(ReadAll(DOCS_DIR "/command-line.md"), std::regex(R"([`\s]+)"), " ");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string phrase = "--json is for " + c.commands;
    // Help lines wrap: the words, not the line breaks, must agree.
    const std::string help =
        std::regex_replace(RunCli(c.program, "--help").out, std::regex(R"(\s+)"), " ");
    EXPECT_NE(help.find("(for " + c.commands + ")"), std::string::npos) << help;
    EXPECT_NE(ManText(std::string(MAN_DIR "/") + c.man).find(phrase), std::string::npos);
    EXPECT_NE(guide.find(phrase), std::string::npos);
    const CliRun refused = RunCli(c.program, c.notForIt);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find(phrase), std::string::npos) << refused.err;
  }
}

// A number option says plainly what is wrong with what was typed, never a bound of hundreds
// of digits or "not in range" for a text that is no number.
TEST(Words, NumberOptionsSayWhatIsWrong) {
  struct Case {
    const char* program;
    std::string args;
    std::string said;
  };
  const std::vector<Case> cases = {
      {TAVRIX_CLI, "--simulate --sim-refuse 0 list", "--sim-refuse: 0 is below 1"},
      {BRENNOR_CLI, "--simulate --sim-refuse 1e3 list", "--sim-refuse: 1e3 is not a number"},
      {TAVRIX_CLI, "--simulate --sim-refuse 99999999999 list",
       "--sim-refuse: 99999999999 is too large"},
      {TAVRIX_CLI, "--simulate --sim-readers 3x list", "--sim-readers: 3x is not a number"},
      {TAVRIX_CLI, "--simulate --sim-readers 17 list", "--sim-readers: 17 is not from 1 to 16"},
      {BRENNOR_CLI, "--simulate --sim-boot ' 2' list", "--sim-boot:  2 is not a number"},
      {BRENNOR_CLI, "--simulate --sim-refuse 3 --sim-refuse-reader 0 list",
       "--sim-refuse-reader: 0 is not from 1 to 16"},
      {TAVRIX_CLI, "--reader-index -1 list", "--reader-index: -1 is below 0"},
      {TAVRIX_CLI, "--reader-index +1 list", "--reader-index: +1 is not a number"},
      {TAVRIX_CLI, "--simulate watch --count 2x", "--count: 2x is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun run = RunCli(c.program, c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_FALSE(std::regex_search(run.err, std::regex("[0-9]{20}"))) << run.err;
  }
}

// A run that fails because the chosen reader is not there says which choice found none, and
// where the readers are shown.
TEST(Words, AMissingReaderIsNamed) {
  const std::string image = RECORDINGS_DATA "/image4k.cvok";
  // A machine with no reader at all.
  const std::string noReader = ::testing::TempDir() + "words_no_reader.rec";
  std::ofstream(noReader) << "tavrix-brennor-recording 1\nprogram x 1\nargs -\n0.1 - enumerate 0\n"
                             "exit 1\n";
  struct Case {
    const char* program;
    std::string args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {TAVRIX_CLI, "--simulate --reader-port sim-9 interval 20",
       "tavrix-cli: no reader is at location sim-9; `tavrix-cli list` shows the readers and "
       "their locations"},
      {BRENNOR_CLI, "--simulate --sim-readers 2 --reader-port sim-9 flash '" + image + "'",
       "brennor-cli: no reader is at location sim-9; `brennor-cli list` shows the readers and "
       "their locations"},
      {TAVRIX_CLI, "--simulate --reader 'Card Reader' set",
       "tavrix-cli: no reader is named \"Card Reader\"; `tavrix-cli list` shows the readers and "
       "their names"},
      {TAVRIX_CLI, "--simulate --reader-index 3 send E1",
       "tavrix-cli: no reader is in row 3; `tavrix-cli list` shows the readers, row 0 first"},
      {TAVRIX_CLI, "--replay '" + noReader + "' --all interval 20",
       "tavrix-cli: no reader is listed; `tavrix-cli list` shows the readers found and "
       "`tavrix-cli doctor` says why one is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun run = RunCli(c.program, c.args);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(c.line + "\n"), std::string::npos) << run.err;
  }
  // A run that found its reader says nothing of the kind.
  const CliRun found = RunCli(TAVRIX_CLI, "--simulate --reader-port sim-1 interval 20");
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(found.err.find("no reader"), std::string::npos) << found.err;
  std::remove(noReader.c_str());
}

// Under --json standard output holds JSON also for --help and --version.
TEST(Words, HelpAndVersionUnderJsonAreJson) {
  for (const char* program : {TAVRIX_CLI, BRENNOR_CLI}) {
    SCOPED_TRACE(program);
    const std::string plainVersion = RunCli(program, "--version").out;
    for (const std::string args : {"--json --version", "--version --json", "--json --help",
                                   "list --json --help", "doctor --json --help"}) {
      SCOPED_TRACE(args);
      const CliRun run = RunCli(program, args);
      EXPECT_EQ(run.exitCode, 0);
      ASSERT_TRUE(nlohmann::json::accept(run.out)) << run.out;
      const auto object = nlohmann::json::parse(run.out);
      if (args.find("--version") != std::string::npos) {
        EXPECT_EQ(object.at("program").get<std::string>() + " " +
                      object.at("version").get<std::string>() + "\n",
                  plainVersion);
      } else {
        EXPECT_EQ(object.at("help").get<std::string>(),
                  RunCli(program, std::regex_replace(args, std::regex("--json "), "")).out);
      }
    }
  }
}

// --help reads in an 80-column terminal: the reader choice, output and recording first, the
// simulated readers' options last under their own heading, plain value words, and one example
// for each command.
TEST(Words, HelpIsGroupedAndFitsTheTerminal) {
  struct Case {
    const char* program;
    std::string args;
  };
  const std::vector<Case> cases = {
      {TAVRIX_CLI, "--help"},       {TAVRIX_CLI, "list --help"},   {TAVRIX_CLI, "send --help"},
      {TAVRIX_CLI, "set --help"},   {TAVRIX_CLI, "load --help"},   {TAVRIX_CLI, "interval --help"},
      {TAVRIX_CLI, "watch --help"}, {TAVRIX_CLI, "doctor --help"}, {BRENNOR_CLI, "--help"},
      {BRENNOR_CLI, "list --help"}, {BRENNOR_CLI, "flash --help"}, {BRENNOR_CLI, "doctor --help"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    const CliRun run = RunCli(c.program, c.args);
    EXPECT_EQ(run.exitCode, 0);
    for (const std::string& line : Lines(run.out)) {
      EXPECT_LE(line.size(), 80u) << line;
      for (const char* parserWord : {"INT", "UINT", "FLOAT", "Needs:", "Excludes:", "{"}) {
        EXPECT_EQ(line.find(parserWord), std::string::npos) << line;
      }
    }
    EXPECT_NE(run.out.find("Example"), std::string::npos) << run.out;
    if (c.args != "--help") continue;
    const auto reader = run.out.find("\nChoosing the reader:\n");
    const auto output = run.out.find("\nOutput:\n");
    const auto recording = run.out.find("\nRecording and replay:\n");
    const auto simulation = run.out.find("\nSimulated readers (with --simulate):\n");
    ASSERT_NE(simulation, std::string::npos) << run.out;
    EXPECT_LT(reader, output);
    EXPECT_LT(output, recording);
    EXPECT_LT(recording, simulation);
    EXPECT_NE(run.out.find("--reader-port LOC"), std::string::npos);
    EXPECT_NE(run.out.find("--record FILE"), std::string::npos);
    // Below the simulated readers' heading only their options, then the examples.
    const std::string last = run.out.substr(simulation, run.out.find("\nExample") - simulation);
    for (const std::string& line : Lines(last)) {
      if (line.starts_with("  -")) {
        EXPECT_TRUE(line.starts_with("  --sim")) << line;
      }
    }
    EXPECT_EQ(run.out.find("--sim", recording), run.out.find("--sim", simulation));
  }
#ifdef TAVRIX_WINDOW
  // The windows take only the simulated readers' options: under the same heading, as wide.
  for (const char* window : {TAVRIX_WINDOW, BRENNOR_WINDOW}) {
    SCOPED_TRACE(window);
    const CliRun run = RunCli(window, "--help");
    EXPECT_EQ(run.exitCode, 0);
    for (const std::string& line : Lines(run.out)) EXPECT_LE(line.size(), 80u) << line;
    const auto simulation = run.out.find("\nSimulated readers (with --simulate):\n  --simulate ");
    EXPECT_NE(simulation, std::string::npos) << run.out;
    // Past the usage line, no --sim option before the heading.
    EXPECT_EQ(run.out.find("--sim", run.out.find('\n')), run.out.find("--sim", simulation))
        << run.out;
    EXPECT_NE(run.out.find("--sim-refuse N "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nExample: "), std::string::npos) << run.out;
  }
#endif
}

}  // namespace
