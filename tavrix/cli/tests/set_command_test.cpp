/*
 * Checks how the options of the set command turn into the commands a reader receives. A test runs
 * the real program on the simulated reader with --trace, and SentCommands reduces the trace on
 * standard error to the command code and data of the sent reports, which are compared in order
 * with an expected list. Where no report is of interest, the exit code or the last line of output
 * is compared instead. The help text is checked without any reader.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace {

CliRun Tavrix(const std::string& args) {
  return RunCli(TAVRIX_CLI, args);
}

// The command code and data of every output report in a trace ("> " lines), as hex.
std::vector<std::string> SentCommands(const std::string& trace) {
  std::vector<std::string> commands;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    // Pauses ("~ ") and the reader's replies ("< ") are passed over, so a reply never counts as a
    // sent command.
    if (line.rfind("> ", 0) != 0) continue;
    std::istringstream hex(line.substr(2));
    std::vector<unsigned> bytes;
    std::string pair;
    while (hex >> pair) bytes.push_back(static_cast<unsigned>(std::stoul(pair, nullptr, 16)));
    if (bytes.size() < 5) continue;
    // Bytes 1 and 2 hold the index of the last data byte, high byte first. "> 00 00 05 00 E0 03
    // E6" has length 5, so bytes 4 and 5 give "E0 03", while the check byte E6 and the zero
    // padding after it are left out.
    const unsigned length = (bytes[1] << 8) | bytes[2];
    std::string text;
    for (unsigned i = 4; i <= length && i < bytes.size(); ++i) {
      if (!text.empty()) text += ' ';
      // The pair is copied from the line itself: byte i begins at column 2 + 3 * i, so byte 4 is
      // at column 14. This relies on single spaces between the pairs.
      text.append(line, 2 + 3 * i, 2);
    }
    commands.push_back(text);
  }
  return commands;
}

// Every expected sequence in this file begins with kDel and ends with kStart, whatever the options
// put between them.
const std::string kDel = "E3 A5 01";
const std::string kStart = "E5 A5 01";

TEST(TavrixCliSet, WritesTheScriptOfTheOptions) {
  struct Case {
    std::string args;
    std::vector<std::string> sent;
  };
  // Blocks 2 and 2 more show the key block rule: block 3 is skipped by default, giving 02 and 04,
  // and read with --no-skip-key-block, giving 02 and 03. Ultralight reads 16 bytes at a time, so 8
  // blocks from 4 need reads at 04 and 08. For iso14443b the block number wraps from FF to 00, and
  // start position 1 splits the 8 bytes into 3, 4 and 1, which takes a third read.
  const Case cases[] = {
      {"", {kDel, "E4 33 22 00 00", kStart}},
      {"--operation emv --format decimal --key-value Enter",
       {kDel, "E4 2A C8", "E4 2B C9", "E4 33 50 00 00", "E4 30 30 58", kStart}},
      {"--bit --start-position 2 --length 12 --format ascii --order reverse",
       {kDel, "E4 43 60 02 0C 00", "E4 43 48 00 02", "E4 33 50 00 02", kStart}},
      {"--operation iso14443a --start-block 2 --block-num 2 --key-num KeyB --key-data a0a1a2a3a4a5",
       {kDel, "E4 51 02 61 A0 A1 A2 A3 A4 A5", "E4 31 22 00 10", "E4 51 04 61 A0 A1 A2 A3 A4 A5",
        "E4 31 22 00 10", kStart}},
      {"--operation iso14443a --start-block 2 --block-num 2 --no-skip-key-block",
       {kDel, "E4 51 02 60 FF FF FF FF FF FF", "E4 31 22 00 10", "E4 51 03 60 FF FF FF FF FF FF",
        "E4 31 22 00 10", kStart}},
      {"--operation iso14443a --card-type ultralight --start-block 4 --block-num 8 --letter small "
       "--order reverse --key-value Tab",
       {kDel, "E4 61 04", "E4 31 28 00 10", "E4 61 08", "E4 31 28 00 10", "E4 30 30 2B", kStart}},
      {"--operation iso14443b --start-block 255 --block-num 2 --start-position 1",
       {kDel, "E4 71 FF", "E4 31 22 01 03", "E4 71 00", "E4 31 22 00 04", "E4 71 01",
        "E4 31 22 00 01", kStart}},
      {"--operation iso15693 --start-block 9 --length 2",
       {kDel, "E4 81 09", "E4 31 22 00 02", kStart}},
  };
  for (const auto& c : cases) {
    const auto run = Tavrix("--simulate --trace set " + c.args);
    EXPECT_EQ(run.exitCode, 0) << c.args;
    EXPECT_EQ(run.out, "Set Config Success!\n") << c.args;
    EXPECT_EQ(run.err.rfind("~ wait 500\n", 0), 0u) << c.args;
    // Whole lists are compared, so a missing, an additional or a reordered command fails the case.
    EXPECT_EQ(SentCommands(run.err), c.sent) << c.args;
  }
}

// A pair of flags given both ways: the last one counts, whichever it is.
TEST(TavrixCliSet, TheLastOfAPairOfFlagsWins) {
  // This prefix has no --trace, so there are no reports to read; its cases tell the flags apart by
  // the last line of output alone.
  const std::string srix = "--simulate set --operation iso14443b ";
  const std::string mifare =
      "--simulate --trace set --operation iso14443a --start-block 2 --block-num 2 ";
  const std::vector<std::string> skipping = {kDel,
                                             "E4 51 02 60 FF FF FF FF FF FF",
                                             "E4 31 22 00 10",
                                             "E4 51 04 60 FF FF FF FF FF FF",
                                             "E4 31 22 00 10",
                                             kStart};
  const std::vector<std::string> reading = {kDel,
                                            "E4 51 02 60 FF FF FF FF FF FF",
                                            "E4 31 22 00 10",
                                            "E4 51 03 60 FF FF FF FF FF FF",
                                            "E4 31 22 00 10",
                                            kStart};
  struct Case {
    std::string args;
    std::string lastLine;
    std::vector<std::string> sent;  // checked when not empty
  };
  // The case with three flags shows that a repeated flag counts at its last place: the second
  // --no-srix overrides the --srix before it, although --no-srix was already given.
  const Case cases[] = {
      {srix + "--no-srix --srix", "Set Config Success!", {}},
      {srix + "--srix --no-srix", "Please select card type!", {}},
      {srix + "--no-srix --srix --no-srix", "Please select card type!", {}},
      {mifare + "--no-skip-key-block --skip-key-block", "Set Config Success!", skipping},
      {mifare + "--skip-key-block --no-skip-key-block", "Set Config Success!", reading},
  };
  for (const auto& c : cases) {
    const auto run = Tavrix(c.args);
    EXPECT_EQ(LastLine(run.out), c.lastLine) << c.args;
    if (!c.sent.empty()) {
      EXPECT_EQ(SentCommands(run.err), c.sent) << c.args;
    }
  }
}

TEST(TavrixCliSet, FailuresAndUsageErrors) {
  // Exit code 1 comes with a message, for a choice the command itself turns down or a reader that
  // fails; 2 is for a command line that is not accepted. So "keya" gets a message of its own,
  // while "upper" for --letter is a usage error. With --sim-refuse 2 the refused command is the
  // one right after kDel.
  const std::vector<CliCase> cases = {
      {"--simulate set --operation iso14443a --card-type none", 1, "Please select card type!"},
      {"--simulate set --operation iso14443b --no-srix", 1, "Please select card type!"},
      {"--simulate set --operation iso14443a --key-num keya", 1, "Mifare one Key Num error!"},
      {"--simulate set --length \"\"", 1, "Output length Err!"},
      {"--simulate --sim-refuse 2 set --format decimal --order reverse", 1, "Set Output info Err!"},
      {"--simulate --reader Nobody set", 1, "Please make sure device is valid!"},
      {"--simulate set --bit --operation iso15693", 2, ""},
      {"--simulate set --bit --operation emv", 2, ""},
      {"--simulate set --operation mifare", 2, ""},
      {"--simulate set --format octal", 2, ""},
      {"--simulate set --card-type srix", 2, ""},
      {"--simulate set --order backwards", 2, ""},
      {"--simulate set --letter upper", 2, ""},
      {"--simulate set extra", 2, ""},
  };
  ExpectCliCases(TAVRIX_CLI, cases);
}

TEST(TavrixCliSet, OptionTextsAreKeptAsTheFieldsKeepThem) {
  struct Case {
    std::string typed;  // set options as typed
    std::string held;   // the same options as the window's fields would hold them
  };
  // A text that is too long keeps its end, not its beginning: 123 becomes 23, 100 becomes 00, and
  // the 13 digits of the key lose their first. The leading space in ' 12' is dropped the same way,
  // as the third character from the end.
  const Case cases[] = {
      {"--length 123", "--length 23"},
      {"--bit --start-position 104 --length 132", "--bit --start-position 04 --length 32"},
      {"--operation iso14443a --block-num 100", "--operation iso14443a --block-num 00"},
      {"--operation iso14443a --key-data 1A1B2C3D4E5F6",
       "--operation iso14443a --key-data A1B2C3D4E5F6"},
      {"--length ' 12'", "--length 12"},
      {"--length 7", "--length 7"},
  };
  for (const auto& c : cases) {
    // Both spellings are run and compared with each other, so a pair also agrees when the kept
    // text is refused and no success line appears.
    const auto typed = Tavrix("--simulate --trace set " + c.typed);
    const auto held = Tavrix("--simulate --trace set " + c.held);
    EXPECT_EQ(LastLine(typed.out), LastLine(held.out)) << c.typed;
    EXPECT_EQ(SentCommands(typed.err), SentCommands(held.err)) << c.typed;
  }
}

TEST(TavrixCliSet, HelpShowsTheRealDefaults) {
  const auto help = Tavrix("set --help").out;
  // The padding is part of the searched text, so a change of the help's column width fails here
  // too.
  EXPECT_NE(help.find("--srix                      SRIX card type of ISO14443B (default)"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("--skip-key-block            Skip the MifareOne sector key blocks (default)"),
            std::string::npos)
      << help;
  EXPECT_EQ(help.find("{false}"), std::string::npos) << help;
}

}  // namespace
