// A --sim-state file is a set of simulated readers kept between runs: every command of both
// programs starts from it when it is there and leaves it as the run left the readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace {

std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "sim_state_" + name;
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// The readers a state file holds, as `list` shows them (kind, name, location per row).
TEST(SimState, AnExistingStateDecidesTheReadersOfEveryCommand) {
  const std::string state = Temp("shared.state");
  std::remove(state.c_str());
  // Made by one program with three readers, the second in boot mode, none with a location.
  const auto made = RunCli(BRENNOR_CLI,
                           "--simulate --sim-readers 3 --sim-boot 2 --sim-no-location "
                           "--sim-state " +
                               Quoted(state) + " list");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string rows =
      "3\tSimulated Reader\t\n3\tHID ISP\t\n3\tSimulated Reader\t\nFind device successful.\n";
  EXPECT_EQ(made.out, rows);
  // Tavrix leaves readers in boot mode out of its list.
  const std::string tavrixRows =
      "3\tSimulated Reader\t\n3\tSimulated Reader\t\nFind device successful.\n";
  struct Case {
    const char* program;
    std::string args;  // after --simulate --sim-state FILE
    std::string out;
  };
  // --sim-boot and --sim-no-location shape only a fresh start; an equal --sim-readers is fine.
  const Case cases[] = {
      {BRENNOR_CLI, "list", rows},
      {TAVRIX_CLI, "list", tavrixRows},
      {BRENNOR_CLI, "--sim-readers 3 list", rows},
      {BRENNOR_CLI, "--sim-boot 1 list", rows},
  };
  for (const auto& c : cases) {
    const auto run = RunCli(c.program, "--simulate --sim-state " + Quoted(state) + " " + c.args);
    EXPECT_EQ(run.exitCode, 0) << c.args << run.err;
    EXPECT_EQ(run.out, c.out) << c.program << ' ' << c.args;
  }
  // What one program's command wrote, the other's next command starts from.
  ASSERT_EQ(
      RunCli(TAVRIX_CLI, "--simulate --sim-state " + Quoted(state) + " --reader-index 0 interval 9")
          .exitCode,
      0);
  const auto blocks = StateBlocks(state);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_NE(blocks[0].find("interval 9\n"), std::string::npos) << blocks[0];
  EXPECT_NE(blocks[1].find("mode boot\n"), std::string::npos) << blocks[1];
  EXPECT_NE(blocks[2].find("location none\n"), std::string::npos) << blocks[2];
  std::remove(state.c_str());
}

// Rows given to --sim-boot as a list; readers without a location on a fresh start.
TEST(SimState, AFreshStartTakesItsShapeFromTheOptions) {
  struct Case {
    std::string args;
    std::string out;
  };
  const Case cases[] = {
      {"--sim-readers 4 --sim-boot 2,4 list",
       "3\tSimulated Reader\tsim-1\n3\tHID ISP\tsim-2\n3\tSimulated Reader\tsim-3\n"
       "3\tHID ISP\tsim-4\nFind device successful.\n"},
      {"--sim-readers 2 --sim-boot 2 --sim-boot 1 list",
       "3\tHID ISP\tsim-1\n3\tHID ISP\tsim-2\nFind device successful.\n"},
      {"--sim-no-location list", "3\tSimulated Reader\t\nFind device successful.\n"},
  };
  for (const auto& c : cases) {
    const auto run = RunCli(BRENNOR_CLI, "--simulate " + c.args);
    EXPECT_EQ(run.exitCode, 0) << c.args << run.err;
    EXPECT_EQ(run.out, c.out) << c.args;
  }
}

// A usage error, wherever it is found, changes no reader and writes no state: a file that is
// there keeps its bytes, and one that is not stays away.
TEST(SimState, AUsageErrorWritesNoState) {
  const std::string kept = Temp("kept.state");
  const std::string absent = Temp("absent.state");
  std::remove(absent.c_str());
  ASSERT_EQ(RunCli(TAVRIX_CLI, "--simulate --sim-readers 2 --sim-state " + Quoted(kept) +
                                   " --reader-index 1 interval 7")
                .exitCode,
            0);
  const std::string before = ReadAll(kept);
  ASSERT_NE(before.find("interval 7"), std::string::npos);
  struct Case {
    const char* program;
    std::string args;  // after the state file
    std::string err;   // a part of standard error
  };
  const Case cases[] = {
      {TAVRIX_CLI, "watch --layout xx", "--layout"},
      {TAVRIX_CLI, "--sim-readers 3 list", "--sim-readers 3: the state file"},
      {BRENNOR_CLI, "--sim-readers 1 list", "holds 2 simulated readers"},
      {TAVRIX_CLI, "--json interval 5", "--json is for"},
      {BRENNOR_CLI, "--json flash x.cvok", "--json is for"},
  };
  for (const auto& c : cases) {
    for (const std::string& state : {kept, absent}) {
      // A count that differs from the file's is an error only where there is a file.
      if (state == absent && c.args.find("--sim-readers") != std::string::npos) continue;
      const auto run = RunCli(c.program, "--simulate --sim-state " + Quoted(state) + " " + c.args);
      EXPECT_EQ(run.exitCode, 2) << c.args << ' ' << state << run.err;
      EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args << run.err;
    }
    EXPECT_EQ(ReadAll(kept), before) << c.args;
    EXPECT_FALSE(std::filesystem::exists(absent)) << c.args;
  }
  std::remove(kept.c_str());
}

// A file that is there but holds no readers' state is refused before any reader is touched,
// and is left as it is; an empty file (as mktemp makes it) is a fresh start.
TEST(SimState, AFileThatIsNoStateIsRefused) {
  const std::string other = Temp("other.txt");
  const std::string empty = Temp("empty.state");
  {
    std::FILE* f = std::fopen(other.c_str(), "wb");
    std::fputs("not a state\n", f);
    std::fclose(f);
    std::fclose(std::fopen(empty.c_str(), "wb"));
  }
  const auto refused = RunCli(BRENNOR_CLI, "--simulate --sim-state " + Quoted(other) + " list");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err,
            "brennor-cli: --sim-state: " + other + " is not a simulated readers' state file\n");
  EXPECT_EQ(ReadAll(other), "not a state\n");
  const auto fresh = RunCli(TAVRIX_CLI, "--simulate --sim-state " + Quoted(empty) + " list");
  EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
  EXPECT_EQ(StateBlocks(empty).size(), 1u);
  EXPECT_NE(ReadAll(empty).find("reader 1\n"), std::string::npos);
  std::remove(other.c_str());
  std::remove(empty.c_str());
}

}  // namespace
