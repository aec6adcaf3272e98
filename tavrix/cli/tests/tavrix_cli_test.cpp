/*
 * Runs the real program from end to end on simulated readers and checks its exit codes, output,
 * trace and files. Tavrix starts one run and hands back what it printed. Tests that change readers
 * also pass --sim-state and read the resulting file with StateBlocks, one block per reader. That
 * file carries the readers' state from one run to the next, so a test that needs fresh readers
 * removes it first. Expected blocks and texts are compared exactly, which makes the output formats
 * part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "tb_version.h"

namespace {

// The arguments travel as one command line, so a caller has to quote a path, a name with a space
// or an empty value.
CliRun Tavrix(const std::string& args) {
  return RunCli(TAVRIX_CLI, args);
}

TEST(TavrixCli, VersionIsTheWholeVersion) {
  // As the installer and the program's file properties carry it (their four-part form ends
  // in .0): 1.8.0, not 1.8.
  const std::string full = TB_VERSION_FULL;
  EXPECT_EQ(Tavrix("--version").out, "tavrix-cli " + full.substr(0, full.rfind('.')) + "\n");
}

TEST(TavrixCli, ListOnTheSimulatedReader) {
  const auto run = Tavrix("--simulate list");
  EXPECT_EQ(run.exitCode, 0);
  // The first column is the reader's kind, not its row: the JSON list shows the same reader with
  // row 0 and kind 3.
  EXPECT_EQ(run.out, "3\tSimulated Reader\tsim-1\nFind device successful.\n");
}

TEST(TavrixCli, SendWithTrace) {
  const auto run = Tavrix("--simulate --trace send \"E0 03\"");
  EXPECT_EQ(run.exitCode, 0);
  // The printed reply leaves out the report's leading 00 and its padding: "< 00 00 04 00 E0 E4"
  // becomes 000400E0E4.
  EXPECT_EQ(run.out, "000400E0E4\nSend Command Success!\n");
  // A traced report is 65 bytes long. The sent one has 7 bytes before its padding and the reply
  // has 6, hence 58 and 59 zeros.
  std::string zeros58;
  for (int i = 0; i < 58; ++i) zeros58 += " 00";
  std::string zeros59;
  for (int i = 0; i < 59; ++i) zeros59 += " 00";
  // E6 and E4 are check bytes, the XOR of the bytes before them: 05 ^ E0 ^ 03 = E6 and 04 ^ E0 =
  // E4.
  EXPECT_EQ(run.err, "~ wait 500\n> 00 00 05 00 E0 03 E6" + zeros58 + "\n< 00 00 04 00 E0 E4" +
                         zeros59 + "\n");
}

TEST(TavrixCli, ExitCodes) {
  // A refusal by the reader is still an answer to send, so that run succeeds, unlike a refused set
  // or interval. The 122 digits are 61 bytes, one more than fits: 60 bytes with the leading 00,
  // two length bytes, another 00 and the check byte fill the 65 of a report.
  const std::vector<CliCase> cases = {
      {"--simulate --sim-refuse 1 send E0", 0, "Send Command Success!"},
      {"--simulate --reader Nobody send E0", 1, "Please make sure device is valid!"},
      {"--simulate --reader-index 4 send E0", 1, "Please make sure device is valid!"},
      {"--simulate send " + std::string(122, 'A'), 1,
       "CMD too long: at most 60 bytes (120 hex digits) fit one report!"},
      {"--simulate --reader \"Simulated Reader\" send E0", 0, "Send Command Success!"},
      {"--simulate", 2, ""},
      {"--simulate frobnicate", 2, ""},
      {"--simulate send", 2, ""},
      {"--sim-refuse x --simulate list", 2, ""},
  };
  ExpectCliCases(TAVRIX_CLI, cases);
}

TEST(TavrixCli, TheChosenRowOfIdenticalReadersIsTheOneChanged) {
  const std::string state = ::testing::TempDir() + "tavrix_cli_state.txt";
  const std::string script = ::testing::TempDir() + "tavrix_cli_rows.cfg";
  std::FILE* f = std::fopen(script.c_str(), "wb");
  std::fputs("S001:0A0B\nR001:00E4\n", f);
  std::fclose(f);
  // The block of a reader that no command has changed. It is the expected text for the neighbours
  // of the chosen reader, so a write to the wrong row shows up in either of them.
  const std::string untouched =
      "reader 1\nmode normal\ninterval 16\nslot 0\nstarted 0\nimage 0 -\n";
  struct Case {
    std::string action;
    std::string changedBlock;  // reader 2's block after the action
  };
  // The expected blocks also pin how options are stored: --slot 2 is kept as slot 1, counted from
  // 0, and the script of a plain set is its E4 33 22 00 00 command without the E4. The interval
  // command leaves script, slot and started alone.
  const Case cases[] = {
      {"set",
       "reader 2\nmode normal\ninterval 16\nslot 0\nstarted 1\nscript 33220000\nimage 0 -\n"},
      {"load '" + script + "' --slot 2 --interval 7",
       "reader 2\nmode normal\ninterval 7\nslot 1\nstarted 1\nscript 0A0B\nimage 0 -\n"},
      {"interval 9", "reader 2\nmode normal\ninterval 9\nslot 0\nstarted 0\nimage 0 -\n"},
  };
  // Row 1 chosen by its index and by where it is plugged in.
  for (const std::string chooser : {"--reader-index 1", "--reader-port sim-2"}) {
    for (const auto& c : cases) {
      // Each action from fresh readers: a state file that is there decides them.
      std::remove(state.c_str());
      // Rows count from 0 and locations from 1, so --reader-index 1 and --reader-port sim-2 both
      // mean the block headed "reader 2".
      const auto run = Tavrix("--simulate --sim-readers 3 " + chooser + " --sim-state '" + state +
                              "' " + c.action);
      EXPECT_EQ(run.exitCode, 0) << chooser << ' ' << c.action << "\n" << run.out;
      const auto blocks = StateBlocks(state);
      // The blocks are indexed right below, so a wrong count has to end the test here.
      ASSERT_EQ(blocks.size(), 3u) << c.action;
      EXPECT_EQ(blocks[0], untouched) << chooser << ' ' << c.action;
      EXPECT_EQ(blocks[1], c.changedBlock) << chooser << ' ' << c.action;
      // "reader 1" is 8 characters long; only this heading differs between two untouched readers.
      EXPECT_EQ(blocks[2], "reader 3" + untouched.substr(8)) << chooser << ' ' << c.action;
    }
  }
  // A location that no reader has is a failure of the run, exit code 1. Combining --reader-port
  // with another way to choose readers is a usage error, exit code 2, even where both would name
  // the same reader.
  const std::vector<CliCase> portCases = {
      {"--simulate --sim-readers 2 --reader-port sim-3 interval 5", 1,
       "Please make sure device is valid!"},
      {"--simulate --reader-port sim-1 --reader-index 0 interval 5", 2, ""},
      {"--simulate --reader-port sim-1 --reader 'Simulated Reader' interval 5", 2, ""},
      {"--simulate --reader-port sim-1 --all interval 5", 2, ""},
  };
  ExpectCliCases(TAVRIX_CLI, portCases);
  // By name: the first reader of that name.
  std::remove(state.c_str());
  // The state file left by the loop describes three readers, so it was removed before this run
  // with two.
  ASSERT_EQ(Tavrix("--simulate --sim-readers 2 --reader 'Simulated Reader' --sim-state '" + state +
                   "' interval 5")
                .exitCode,
            0);
  EXPECT_EQ(StateBlocks(state)[0],
            "reader 1\nmode normal\ninterval 5\nslot 0\nstarted 0\nimage 0 -\n");
  std::remove(state.c_str());
  std::remove(script.c_str());
}

TEST(TavrixCli, SaveThenLoadOnEveryReader) {
  const std::string file = ::testing::TempDir() + "tavrix_cli_site.cfg";
  const std::string state = ::testing::TempDir() + "tavrix_cli_all_state.txt";
  const std::string choices = "--operation iso14443a --start-block 4 --block-num 2";
  std::remove(file.c_str());
  // No reader is touched: not even --simulate is needed, and nothing waits.
  const auto saved = Tavrix("--trace set " + choices + " --save '" + file + "'");
  EXPECT_EQ(saved.exitCode, 0);
  EXPECT_EQ(saved.out, "Set choices saved to " + file + "\n");
  // With --trace on, a pause or a report would have printed a line, so empty standard error shows
  // that neither happened.
  EXPECT_EQ(saved.err, "");

  // --sim-refuse-reader counts from 1, so 2 is row 1 at sim-2. Only that reader refuses its fourth
  // command; the other two must still finish, and the one failure is enough for exit code 1.
  const auto loaded = Tavrix(
      "--simulate --sim-readers 3 --sim-refuse 4 --sim-refuse-reader 2 "
      "--sim-state '" +
      state + "' --all load '" + file + "'");
  EXPECT_EQ(loaded.exitCode, 1);
  EXPECT_EQ(loaded.out,
            "0\tSimulated Reader\tsim-1\tLoad Config Success!\n"
            "1\tSimulated Reader\tsim-2\tLoad Config Err!\n"
            "2\tSimulated Reader\tsim-3\tLoad Config Success!\n"
            "3 readers: 2 succeeded, 1 failed\n");
  // Taken into memory now because the set below runs on the same state file.
  const auto afterLoad = StateBlocks(state);

  // The same choices written by set into one reader leave the same scripts.
  ASSERT_EQ(Tavrix("--simulate --sim-state '" + state + "' set " + choices).exitCode, 0);
  const auto afterSet = StateBlocks(state);
  ASSERT_EQ(afterLoad.size(), 3u);
  // Keeps only the script lines of a block, since what set and load are expected to share is the
  // scripts and not the rest of the reader's state.
  auto scripts = [](const std::string& block) {
    std::string lines;
    std::istringstream in(block);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("script ", 0) == 0) lines += line + "\n";
    }
    return lines;
  };
  // Without this check, two blocks with no scripts at all would compare as equal below.
  EXPECT_NE(scripts(afterSet[0]), "");
  EXPECT_EQ(scripts(afterLoad[0]), scripts(afterSet[0]));
  // Row 1 is left out of the comparison: its load was refused part of the way through.
  EXPECT_EQ(scripts(afterLoad[2]), scripts(afterSet[0]));

  // An unusable choice fails set --save with the same kind of message as a set on a reader. --all
  // is refused for send and for set --save, and together with --reader-index. Both 0 and 17 are
  // outside the accepted number of simulated readers.
  const std::vector<CliCase> cases = {
      {"set --operation iso14443a --start-block '' --save '" + file + "x'", 1,
       "Mifare one StartBlock error!"},
      {"--simulate --sim-readers 2 --all interval 9", 0, "2 readers: 2 succeeded, 0 failed"},
      {"--all --simulate --sim-readers 2 set --save '" + file + "'", 2, ""},
      {"--simulate --all send E0", 2, ""},
      {"--simulate --all --reader-index 1 interval 9", 2, ""},
      {"--simulate --sim-readers 17 list", 2, ""},
      {"--simulate --sim-readers 0 list", 2, ""},
  };
  ExpectCliCases(TAVRIX_CLI, cases);
  EXPECT_FALSE(std::ifstream(file + "x").good()) << "a refused choice writes no file";
  std::remove(file.c_str());
  std::remove(state.c_str());
}

// --all runs the readers at once: each reader ends as it would after the same command on its
// row alone, whatever the others do (one of them refuses a command half-way).
TEST(TavrixCli, EveryReaderAtOnceEndsAsEachRowAlone) {
  const std::string state = ::testing::TempDir() + "tavrix_cli_fleet_state.txt";
  const std::string script = ::testing::TempDir() + "tavrix_cli_fleet.cfg";
  std::FILE* f = std::fopen(script.c_str(), "wb");
  std::fputs("S001:0A0B\nR001:00E4\nS002:0C0D0E\nR002:00E4\n", f);
  std::fclose(f);
  // Reader 3 is row 2. The same refusal is configured for the single-row runs, so that row has to
  // fail at the same command there and end in the same state.
  const std::string readers = "--simulate --sim-readers 4 --sim-refuse 3 --sim-refuse-reader 3 ";
  const std::vector<std::string> actions = {
      "set --operation iso14443a --start-block 4 --block-num 2", "load '" + script + "'",
      "interval 33"};
  for (const std::string& action : actions) {
    // Only a usage error is ruled out, because a run with a refusing reader may rightly end with
    // 1.
    ASSERT_NE(Tavrix(readers + "--sim-state '" + state + "' --all " + action).exitCode, 2);
    // Copied before the loop, whose runs use the same state file.
    const auto together = StateBlocks(state);
    ASSERT_EQ(together.size(), 4u) << action;
    for (int row = 0; row < 4; ++row) {
      // The exit code is not checked here, since the refusing row may fail; what counts is the
      // state it leaves.
      Tavrix(readers + "--sim-state '" + state + "' --reader-index " + std::to_string(row) + " " +
             action);
      EXPECT_EQ(together[static_cast<std::size_t>(row)],
                StateBlocks(state)[static_cast<std::size_t>(row)])
          << action << ": row " << row;
    }
  }
  std::remove(state.c_str());
  std::remove(script.c_str());
}

// Every trace line of an every-reader run names its row; each row's lines, without the prefix,
// are the trace of that row alone.
TEST(TavrixCli, EveryReaderTraceLinesCarryTheirRow) {
  const auto all = Tavrix("--simulate --trace --sim-readers 3 --all interval 9");
  ASSERT_EQ(all.exitCode, 0);
  // Lines of different rows may be mixed in the common trace, so they are sorted by their prefix.
  // Within a row the order is kept, and it has to match the trace of that row alone.
  std::vector<std::string> perRow(3);
  std::istringstream lines(all.err);
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    // A line "1\t~ wait 500" adds "~ wait 500" to row 1. A prefix that does not begin with a
    // number makes stoi throw, which fails the test.
    const int row = std::stoi(line.substr(0, tab));
    // Checked before the number is used as an index into perRow.
    ASSERT_TRUE(row >= 0 && row < 3) << line;
    perRow[static_cast<std::size_t>(row)] += line.substr(tab + 1) + "\n";
  }
  for (int row = 0; row < 3; ++row) {
    const auto alone = Tavrix("--simulate --trace --sim-readers 3 --reader-index " +
                              std::to_string(row) + " interval 9");
    EXPECT_EQ(perRow[static_cast<std::size_t>(row)], alone.err) << "row " << row;
    EXPECT_EQ(alone.err.find('\t'), std::string::npos) << "a single reader's trace has no prefix";
  }
}

TEST(TavrixCli, JsonShapes) {
  const auto list = Tavrix("--simulate --sim-readers 2 --json list");
  EXPECT_EQ(list.exitCode, 0);
  // A list is one array on a single line, while a run over all readers prints one object per line
  // and a closing count, so its lines can be parsed one at a time.
  EXPECT_EQ(list.out,
            "[{\"row\":0,\"kind\":3,\"name\":\"Simulated Reader\",\"location\":\"sim-1\","
            "\"vendor\":\"19f5\",\"product\":\"1009\"},"
            "{\"row\":1,\"kind\":3,\"name\":\"Simulated Reader\",\"location\":\"sim-2\","
            "\"vendor\":\"19f5\",\"product\":\"1009\"}]\n");
  // The interval command first reads the parameters and then writes them, so refusing the second
  // command gives "Set Parameter Err!" on row 1.
  const auto all = Tavrix(
      "--simulate --sim-readers 2 --sim-refuse 2 --sim-refuse-reader 2 --json --all interval 7");
  EXPECT_EQ(all.exitCode, 1);
  EXPECT_EQ(all.out,
            "{\"row\":0,\"name\":\"Simulated Reader\",\"location\":\"sim-1\",\"ok\":true,"
            "\"message\":\"Set Time Success!\"}\n"
            "{\"row\":1,\"name\":\"Simulated Reader\",\"location\":\"sim-2\",\"ok\":false,"
            "\"message\":\"Set Parameter Err!\"}\n"
            "{\"readers\":2,\"succeeded\":1,\"failed\":1}\n");
  // The first case has no --simulate, so it looks for real readers and expects a machine with none
  // attached: an empty array and exit code 1. --json is refused for send, and for interval without
  // --all.
  ExpectCliCases(TAVRIX_CLI, {{"--json list", 1, "[]"},
                              {"--simulate --json send E0", 2, ""},
                              {"--simulate --json interval 5", 2, ""}});
}

}  // namespace

// Options that name a file or act on the simulated readers, given wrongly: each is a usage
// error that writes nothing anywhere (the state file would show a Set), or a failure named on
// standard error. A FIFO is refused without waiting for a reader of it.
TEST(TavrixCli, FileAndSimulationOptionsGivenWrongly) {
  const std::string dir = ::testing::TempDir();
  // The process number keeps test processes that share the temporary folder from using each
  // other's files.
  const std::string state = dir + "tavrix_cli_wrong_state_" + std::to_string(getpid());
  const std::string fifo = MakeFifo("tavrix_cli_state_fifo_" + std::to_string(getpid()));
  // A script file the run reads: a recording or state file naming it would replace it.
  const std::string script = dir + "tavrix_cli_wrong_input_" + std::to_string(getpid()) + ".cfg";
  const std::string scriptText = "S001:01 02\nR001:00E4\n";
  { std::ofstream(script) << scriptText; }
  struct Case {
    std::string args;
    int exitCode;
    std::string err;  // a part of standard error
    bool stateWritten;
  };
  // Cases built on this prefix name a state file that could be written, so its absence afterwards
  // shows that the reader was never changed.
  const std::string withState = "--simulate --sim-state '" + state + "' ";
  // Only the last case is valid. It proves that the state file does appear after a successful set,
  // without which the checks for its absence would mean nothing.
  const Case cases[] = {
      {withState + "set --save ''", 2, "--save: an empty FILE names no file", false},
      {withState + "set --save=", 2, "--save", false},
      {"--simulate --sim-state '' set", 2, "--sim-state: an empty FILE names no file", false},
      {"--sim-state '" + state + "' list", 2, "--sim-state requires --simulate", false},
      {"--sim-readers 2 list", 2, "--sim-readers requires --simulate", false},
      {"--sim-refuse 1 list", 2, "--sim-refuse requires --simulate", false},
      {"--sim-refuse-reader 1 list", 2, "--sim-refuse-reader requires --simulate", false},
      {"--sim-stay list", 2, "--sim-stay requires --simulate", false},
      {"--simulate --sim-state '" + fifo + "' set", 2, "not a regular file", false},
      {"--simulate --sim-state '" + dir + "' set", 2, "not a regular file", false},
      // Found before anything runs, not after the reader was changed.
      {"--simulate --sim-state '" + dir + "missing/state' set", 2,
       "--sim-state: cannot be written: " + dir + "missing/state: ", false},
      // An empty text naming a reader or a file is not "not given": nothing is touched.
      {withState + "--reader-port '' set", 2, "--reader-port: an empty LOCATION names no reader",
       false},
      {withState + "--reader '' set", 2, "--reader: an empty NAME names no reader", false},
      {withState + "--record '' set", 2, "--record: an empty FILE names no file", false},
      {withState + "--replay '' set", 2, "--replay: an empty FILE names no file", false},
      {withState + "load ''", 2, "an empty FILE names no file", false},
      // Simulator options that name no simulated reader.
      {withState + "--sim-readers 2 --sim-boot 5 set", 2,
       "--sim-boot: there is no simulated reader 5", false},
      {withState + "--sim-boot 2 set", 2, "--sim-boot: there is no simulated reader 2", false},
      {withState + "--sim-readers 2 --sim-refuse 1 --sim-refuse-reader 5 set", 2,
       "--sim-refuse-reader: there is no simulated reader 5", false},
      {withState + "--sim-refuse-reader 1 set", 2, "--sim-refuse-reader requires --sim-refuse",
       false},
      // Outputs onto the run's own input, or onto what is not a regular file.
      {withState + "--record '" + script + "' load '" + script + "'", 2,
       "--record: " + script + " is a file this run reads", false},
      {"--simulate --sim-state '" + script + "' load '" + script + "'", 2,
       "--sim-state: " + script + " is a file this run reads", false},
      {withState + "--record '" + state + "' set", 2, "--sim-state: the same file as --record",
       false},
      {withState + "--record '" + fifo + "' set", 2, "--record: not a regular file", false},
      {withState + "--record '" + dir + "' set", 2, "--record: not a regular file", false},
      {withState + "set", 0, "", true},
  };
  for (const auto& c : cases) {
    // Anything found in the state file after the run must come from this case, not from an earlier
    // one.
    std::remove(state.c_str());
    // A program that waited on the FIFO would be stopped here and fail the case.
    const auto run = RunCli("timeout", "10 '" + std::string(TAVRIX_CLI) + "' " + c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args;
    // The valid case expects an empty text, which is found in any output, so its standard error is
    // not checked.
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args << "\n" << run.err;
    // ReadAll gives an empty text for a file that does not exist, so absent and empty both count
    // as not written.
    EXPECT_EQ(ReadAll(state).empty(), !c.stateWritten) << c.args;
    // The script is an input of some runs and is also named as their output; it must come through
    // each case unchanged.
    EXPECT_EQ(ReadAll(script), scriptText) << c.args;
  }
  std::remove(state.c_str());
  std::remove(script.c_str());
  std::remove(fifo.c_str());
}

namespace {

TEST(TavrixCli, DoctorChecksEveryListedReaderAndTheLayout) {
  const auto text = Tavrix("--simulate --sim-readers 2 doctor");
  EXPECT_EQ(text.exitCode, 0) << text.out;
  // Position 0 is required, so the readers come first in the report, in row order.
  EXPECT_EQ(
      text.out.find(
          "ok    reader: \"Simulated Reader\" at sim:0 (19f5:1009), plugged in at sim-1 is listed\n"
          "ok    reader: \"Simulated Reader\" at sim:1 (19f5:1009), plugged in at sim-2 is "
          "listed\n"),
      0u)
      << text.out;
  // Only the label is looked for, so the test does not depend on which layout the machine uses.
  EXPECT_NE(text.out.find("keyboard layout: "), std::string::npos);

  const auto json = Tavrix("--simulate doctor --json");
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_EQ(json.out.find("[\n  {\n    \"check\": \"reader\",\n    \"status\": \"ok\",\n"), 0u)
      << json.out;
  EXPECT_NE(json.out.find("\"check\": \"keyboard layout\""), std::string::npos);

  // doctor already goes through the listed readers by itself, as the first run shows, and --all
  // with it is a usage error.
  EXPECT_EQ(Tavrix("--simulate --all doctor").exitCode, 2);
}

}  // namespace
