#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "tb_version.h"

namespace {

std::string Rec(const std::string& name) {
  return ::testing::TempDir() + "tavrix_rec_" + name + ".rec";
}

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + '\n';
  return text;
}

TEST(TavrixRecordReplay, EveryActionReplaysAsItRan) {
  const std::string script = ::testing::TempDir() + "tavrix_rec_two.cfg";
  WriteText(script, "S001:0A0B\nR001:00E4\nS002:0C\nR002:00E4\n");
  const std::vector<std::string> actions = {
      "list",
      "send 'E0 03'",
      "set",
      "set --operation iso14443a --start-block 4 --block-num 2 --format decimal --key-value Enter",
      "interval 20",
      "load '" + script + "' --slot 2 --interval 32",
      "--sim-refuse 2 set",
      "--sim-refuse 1 send E0",
      "--reader Nobody send E0",
      "--sim-readers 3 --reader-port sim-2 interval 7",
      "--sim-readers 3 --sim-refuse 3 --sim-refuse-reader 2 --all set",
      "--sim-readers 2 --json --all interval 9",
  };
  for (const auto& action : actions) {
    const std::string file = Rec("action");
    std::remove(file.c_str());
    const auto recorded = RunCli(TAVRIX_CLI, "--simulate --record '" + file + "' " + action);
    const auto replayed = RunCli(TAVRIX_CLI, "--simulate --replay '" + file + "' " + action);
    EXPECT_EQ(replayed.exitCode, recorded.exitCode) << action << '\n' << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out) << action;
    EXPECT_EQ(replayed.err, recorded.err) << action;
    // The header names the program and the command line that replays, --record left out.
    const auto lines = Lines(ReadAll(file));
    ASSERT_GE(lines.size(), 4u) << action;
    EXPECT_EQ(lines[0], "tavrix-brennor-recording 1");
    EXPECT_EQ(lines[1], "program tavrix-cli " TB_VERSION);
    EXPECT_EQ(lines[2].rfind("args --simulate ", 0), 0u) << lines[2];
    EXPECT_EQ(lines.back(), "exit " + std::to_string(recorded.exitCode)) << action;
  }
  std::remove(script.c_str());
}

TEST(TavrixRecordReplay, TheFirstDifferenceStopsTheReplayAtItsLine) {
  const std::string file = Rec("set");
  ASSERT_EQ(RunCli(TAVRIX_CLI, "--simulate --record '" + file + "' set").exitCode, 0);
  const auto lines = Lines(ReadAll(file));
  const auto lineOf = [&lines](const std::string& word, int nth) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(" - " + word + ' ') != std::string::npos && --nth == 0) return i;
    }
    return lines.size();
  };
  struct Case {
    std::string what;
    std::size_t line;  // 0-based line to change
    std::string from, to;
    std::string expected, got;  // the message's texts, "" for a report's whole hex
  };
  const std::size_t secondOut = lineOf("out", 2);
  const std::size_t firstWait = lineOf("wait", 1);
  const std::size_t firstOpen = lineOf("open", 1);
  ASSERT_LT(secondOut, lines.size());
  const std::string sentHex = lines[secondOut].substr(lines[secondOut].find("out ") + 4, 130);
  std::string changedHex = sentHex;
  changedHex[9] = changedHex[9] == '7' ? '8' : '7';  // one hex pair of the command
  const std::vector<Case> cases = {
      {"one byte of a sent report", secondOut, sentHex, changedHex, "out " + changedHex,
       "out " + sentHex},
      {"a pause", firstWait, "wait 500", "wait 400", "wait 400", "wait 500"},
      {"the opened path", firstOpen, "open sim:0", "open sim:9", "open sim:9", "open sim:0"},
  };
  for (const auto& c : cases) {
    auto changed = lines;
    const auto at = changed[c.line].find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    changed[c.line].replace(at, c.from.size(), c.to);
    const std::string mutated = Rec("mutated");
    WriteText(mutated, Joined(changed));
    const auto run = RunCli(TAVRIX_CLI, "--simulate --replay '" + mutated + "' set");
    EXPECT_EQ(run.exitCode, 3) << c.what;
    EXPECT_EQ(run.err, "Replay differs at line " + std::to_string(c.line + 1) + ": expected " +
                           c.expected + ", got " + c.got + "\n")
        << c.what;
    std::remove(mutated.c_str());
  }

  // Another action than the recorded one differs at its first report.
  const auto other = RunCli(TAVRIX_CLI, "--simulate --replay '" + file + "' interval 20");
  EXPECT_EQ(other.exitCode, 3);
  EXPECT_EQ(
      other.err.rfind(
          "Replay differs at line " + std::to_string(lineOf("out", 1) + 1) + ": expected out ", 0),
      0u)
      << other.err;

  // A recording with more than the run does: the first event left over is the difference.
  const std::string longer = Rec("longer");
  auto extra = lines;
  extra.insert(extra.end() - 2, "9.000000 - wait 20");
  WriteText(longer, Joined(extra));
  const auto run = RunCli(TAVRIX_CLI, "--simulate --replay '" + longer + "' set");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "Replay differs at line " + std::to_string(extra.size() - 2) +
                         ": expected wait 20, got the end of the run\n");
  std::remove(longer.c_str());
  std::remove(file.c_str());
}

// A reader the system refuses to open: the status line stays the last line of standard
// output; the system's reason follows on standard error.
TEST(TavrixRecordReplay, AnOpenFailureSaysTheSystemsReason) {
  const std::string file = Rec("refused_open");
  ASSERT_EQ(RunCli(TAVRIX_CLI, "--simulate --record '" + file + "' set").exitCode, 0);
  std::vector<std::string> lines;
  int opens = 0;
  for (const auto& line : Lines(ReadAll(file))) {
    if (line.find(" - open ") != std::string::npos && ++opens == 2) {
      lines.push_back(line.substr(0, line.find(" ok")) + " fail permission Permission\\x20denied");
      break;
    }
    lines.push_back(line);
  }
  ASSERT_EQ(opens, 2);
  WriteText(file, Joined(lines));
  const auto run = RunCli(TAVRIX_CLI, "--simulate --replay '" + file + "' set");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "Open device failure!\n");
  EXPECT_EQ(run.err, "tavrix-cli: Permission denied\n");
  std::remove(file.c_str());
}

TEST(TavrixRecordReplay, RecordingFilesGivenWrongly) {
  const std::string folder = ::testing::TempDir();
  const std::string notRecording = Rec("not");
  WriteText(notRecording, "S001:0A0B\n");
  const std::vector<CliCase> cases = {
      {"--simulate --record '' send E0", 2, ""},
      {"--simulate --replay /nonexistent.rec send E0", 2, ""},
      {"--simulate --record a.rec --replay '" + notRecording + "' send E0", 2, ""},
      {"--simulate --replay '" + notRecording + "' send E0", 2, ""},
      // A folder, or a file that cannot be written, is refused before anything runs.
      {"--simulate --record '" + folder + "' send E0", 2, ""},
      {"--simulate --record '" + folder + "missing/x.rec' send E0", 2, ""},
  };
  ExpectCliCases(TAVRIX_CLI, cases);
  const auto run = RunCli(TAVRIX_CLI, "--simulate --replay '" + notRecording + "' send E0");
  EXPECT_EQ(run.err, "Recording unreadable at line 1: not a recording of version 1\n");
  std::remove(notRecording.c_str());
}

}  // namespace

namespace {

// doctor ends as every other command does: its exit code goes into the recording, a
// recording or state file it cannot write fails it, and a replay that differs exits 3. A
// command that talks to no reader has nothing to record or replay.
TEST(TavrixRecordReplay, DoctorAndSaveEndLikeEveryCommand) {
  const std::string recorded = Rec("doctor");
  std::remove(recorded.c_str());
  ASSERT_EQ(RunCli(TAVRIX_CLI, "--simulate --record '" + recorded + "' doctor").exitCode, 0);
  const std::string set = Rec("doctor_set");
  ASSERT_EQ(RunCli(TAVRIX_CLI, "--simulate --record '" + set + "' set").exitCode, 0);
  const std::string save = ::testing::TempDir() + "tavrix_rec_saved.cfg";
  std::remove(save.c_str());
  struct Case {
    std::string args;
    int exitCode;
    std::string err;  // the start of standard error; empty: not checked
  };
  const std::vector<Case> cases = {
      {"--replay '" + recorded + "' doctor", 0, ""},
      {"--replay '" + set + "' doctor", 3, "Replay differs at line "},
      {"--simulate --record /nonexistent/x doctor", 2,
       "--record: cannot be written: /nonexistent/x: "},
      {"--simulate --sim-state /nonexistent/x doctor", 2,
       "--sim-state: cannot be written: /nonexistent/x: "},
      {"--replay '" + set + "' set --save '" + save + "'", 2,
       "tavrix-cli: --record and --replay are for commands that talk to a reader; set --save "
       "writes a file\n"},
      {"--simulate --record '" + Rec("unused") + "' set --save '" + save + "'", 2,
       "tavrix-cli: --record and --replay"},
  };
  for (const auto& c : cases) {
    const auto run = RunCli(TAVRIX_CLI, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args << '\n' << run.err;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.args << '\n' << run.err;
  }
  // Nothing was saved or recorded by the refused runs.
  EXPECT_EQ(ReadAll(save), "");
  EXPECT_EQ(ReadAll(Rec("unused")), "");

  // A failing doctor is recorded with its exit code: here a recording with no reader at all.
  const std::string none = Rec("doctor_none");
  WriteText(none,
            "tavrix-brennor-recording 1\nprogram tavrix-cli 1.8\nargs doctor\n"
            "0.1 - enumerate 0\nexit 1\n");
  EXPECT_EQ(RunCli(TAVRIX_CLI, "--replay '" + none + "' doctor").exitCode, 1);
  for (const auto& file : {recorded, set, none}) std::remove(file.c_str());
}

// Runs `action` recorded, then replays it with the first reader's name and location in the
// recording replaced (as the recording writes them); gives the replay's run.
CliRun ReplayWithOutsideText(const std::string& action, const std::string& name,
                             const std::string& location) {
  const std::string file = Rec("escaped");
  std::remove(file.c_str());
  const auto recorded = RunCli(TAVRIX_CLI, "--simulate --record '" + file + "' " + action);
  std::vector<std::string> lines;
  for (auto line : Lines(ReadAll(file))) {
    const auto at = line.find("Simulated\\u0020Reader");
    if (line.find(" device ") != std::string::npos && at != std::string::npos) {
      line.replace(at, 21, name);
      line.replace(line.find(" sim-"), 5, " " + location);
    }
    lines.push_back(line);
  }
  WriteText(file, Joined(lines));
  auto run = RunCli(TAVRIX_CLI, "--simulate --replay '" + file + "' " + action);
  EXPECT_EQ(run.exitCode, recorded.exitCode) << run.err;
  EXPECT_EQ(Lines(run.out).size(), Lines(recorded.out).size()) << run.out;
  std::remove(file.c_str());
  return run;
}

// Names and locations from a device, or from a recording, reach the terminal escaped: a
// recorded escape sequence shows as text, and a tab in a location keeps one row on one line.
// Under --json the same text is escaped as JSON: controls C0 and C1 and the marks that reorder
// a line as \u escapes, and bytes that are not UTF-8 as \udcXX, never replaced.
TEST(TavrixRecordReplay, OutsideTextIsShownEscaped) {
  const struct {
    std::string action;
    bool json;
  } cases[] = {
      {"list", false},
      {"--sim-readers 2 --all interval 9", false},
      {"doctor", false},
      {"--json list", true},
      {"--sim-readers 2 --all --json interval 9", true},
      {"doctor --json", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    if (!c.json) {
      const auto run =
          ReplayWithOutsideText(c.action, "Evil\\u001B]0;owned\\u0007\\u009B2J", "sim\\x09\\x0A");
      EXPECT_NE(run.out.find("Evil\\x1b]0;owned\\x07\\x9b2J"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("sim\\t\\n"), std::string::npos) << run.out;
      // No control character but the tabs between columns.
      for (const char ch : run.out) {
        EXPECT_TRUE(ch == '\n' || ch == '\t' || static_cast<unsigned char>(ch) >= 0x20) << run.out;
      }
      continue;
    }
    const auto run =
        ReplayWithOutsideText(c.action, "Evil\\u009B2J", "sim\\xE2\\x80\\xAE\\xE9\\xC3");
    EXPECT_NE(run.out.find("Evil\\u009b2J"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sim\\u202e\\udce9\\udcc3"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\xef\xbf\xbd"), std::string::npos) << "nothing replaced: " << run.out;
    for (const char ch : run.out) {
      EXPECT_TRUE(ch == '\n' || (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f)) << run.out;
    }
  }
}

}  // namespace
