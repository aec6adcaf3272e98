/*
 * Runs the command-line program against its simulated reader and checks what watch prints, on
 * which stream, and how it exits. The usual path is a `set` run that leaves its scripts in a state
 * file, then a separate watch run that reads the file and is handed a card UID, so the file is
 * what the two processes share. Exit code 0 goes with a card seen, 1 with no card or no reader,
 * and 2 with arguments or a state file that are refused. A test removes its state file after the
 * last run that needs it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli_runner.h"

namespace {

CliRun Tavrix(const std::string& args) {
  return RunCli(TAVRIX_CLI, args);
}

// A state file of its own per test, with the scripts a `set` with these options leaves.
std::string StateAfterSet(const std::string& name, const std::string& setOptions) {
  // The process ID keeps two runs of this test program from sharing a file; `name` keeps the tests
  // within one run apart.
  const std::string path =
      ::testing::TempDir() + "watch_" + name + "_" + std::to_string(getpid()) + ".state";
  // Scripts left by an earlier case under the same name must not reach this one.
  std::remove(path.c_str());
  const auto set = Tavrix("--simulate --sim-state '" + path + "' set " + setOptions);
  // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns a
  // value. The caller gets the path even after a failed set, and has to remove the file.
  EXPECT_EQ(set.exitCode, 0) << set.out << set.err;
  return path;
}

// Read as one hex number, 04A1B2C3 is 77705923; with its bytes reversed, in small letters, it is
// c3b2a104. Skipping its first 4 bits and taking the next 8 gives 0100 1010, which is 4A. The
// bytes 48 69 20 21 are H, i, space and !, so the first <Space> is card data and the last is the
// end key.
TEST(TavrixCliWatch, TheSimulatedCardIsTypedAsTheLastSetSays) {
  const struct {
    const char* set;
    const char* uid;
    const char* line;
  } cases[] = {
      {"--format decimal --key-value Enter", "04A1B2C3", "card 1: 77705923<Enter>  pauses: "},
      {"--order reverse --letter small --key-value Tab", "04A1B2C3", "card 1: c3b2a104<Tab>  "},
      {"--format ascii --key-value Space", "48692021", "card 1: Hi<Space>!<Space>  "},
      {"--bit --start-position 4 --length 8", "04A1B2C3", "card 1: 4A  "},
      {"--operation iso14443b", "04A1B2C3", ""},  // reads a block the card does not have
  };
  for (const auto& c : cases) {
    const std::string state = StateAfterSet("choices", c.set);
    const auto run = Tavrix("--simulate --sim-state '" + state + "' --sim-card " + c.uid +
                            " watch --count 1 --timeout 1 --layout us");
    std::remove(state.c_str());
    // An empty `line` marks a case where nothing is typed, so the watch runs into its timeout.
    if (*c.line == '\0') {
      EXPECT_EQ(run.exitCode, 1) << c.set;
      EXPECT_EQ(run.out, "No card within 1 s.\n") << c.set;
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << c.set << run.err;
    // rfind from position 0 tests for a prefix. The measured pauses that follow are left out of
    // the comparison.
    EXPECT_EQ(run.out.rfind(c.line, 0), 0u) << c.set << ": " << run.out;
    EXPECT_NE(run.out.find(", key interval 1.6 ms\n"), std::string::npos) << run.out;
    EXPECT_EQ(LastLine(run.out), "1 card seen.");
  }
}

TEST(TavrixCliWatch, TheLayoutsDifferenceAndTheIntervalAreShown) {
  const std::string state = StateAfterSet("layout", "--format decimal --key-value Enter");
  // A reader that pauses 4 ms between keys: the state file's format is fixed.
  std::string stateText = ReadAll(state);
  // The interval is stored in tenths of a millisecond: 16 shows as 1.6 ms and 40 as 4.0 ms.
  // "interval 16" is 11 characters long. If set ever stores another default, find returns npos and
  // replace throws, so this text must follow that default.
  stateText.replace(stateText.find("interval 16"), 11, "interval 40");
  if (FILE* f = std::fopen(state.c_str(), "w")) {
    std::fputs(stateText.c_str(), f);
    std::fclose(f);
  }
  // 00BC614E is 12345678 in decimal. A French layout gives &é"'(-è_ for those unshifted digit
  // keys, so its text differs while Enter stays the same.
  const auto text = Tavrix("--simulate --sim-state '" + state +
                           "' --sim-card 00BC614E watch --count 1 --timeout 5 --layout fr");
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out,
            "card 1: 12345678<Enter>  fr types: &é\"'(-è_<Enter>  pauses: shortest 4.0 ms, "
            "median 4.0 ms, key interval 4.0 ms\n1 card seen.\n");
  // JSON: one object a card on standard output, nothing else.
  const auto json = Tavrix("--simulate --sim-state '" + state +
                           "' --sim-card 00BC614E watch --count 1 --timeout 5 --layout us --json");
  std::remove(state.c_str());
  EXPECT_EQ(json.exitCode, 0);
  // The 9 keys are the eight digits and Enter. With us the layout text equals the typed text, so
  // both `differs` fields are false.
  EXPECT_EQ(json.out,
            "{\"card\":1,\"complete\":true,\"text\":\"12345678<Enter>\",\"keys\":9,"
            "\"layout\":\"us\",\"layout_text\":\"12345678<Enter>\",\"layout_differs\":false,"
            "\"layouts\":[{\"layout\":\"us\",\"text\":\"12345678<Enter>\",\"differs\":false}],"
            "\"shortest_pause_ms\":4.0,\"median_pause_ms\":4.0,\"key_interval_ms\":4.0,"
            "\"too_fast\":false}\n");
  // The closing summary moves to standard error with --json, which leaves standard output to the
  // card objects.
  EXPECT_NE(json.err.find("1 card seen."), std::string::npos);
}

// Text output names just the layouts whose result differs. German has its digits on the same
// unshifted keys as US, so "us,de" goes straight to the pauses, and "fr,us" and "us,fr" read
// alike.
TEST(TavrixCliWatch, EachLayoutOfAListIsComparedWith) {
  const std::string state = StateAfterSet("layouts", "--format decimal --key-value Enter");
  const std::string run =
      "--simulate --sim-state '" + state + "' --sim-card 00BC614E watch --count 1 ";
  const struct {
    const char* layouts;
    const char* shown;  // between the text and the pauses
  } cases[] = {
      {"fr,us", "  fr types: &é\"'(-è_<Enter>  pauses"},
      {"us,fr", "  fr types: &é\"'(-è_<Enter>  pauses"},
      {"us,de", "  pauses"},
      {"de,fr", "  fr types: &é\"'(-è_<Enter>  pauses"},
  };
  for (const auto& c : cases) {
    const auto text = Tavrix(run + "--layout " + c.layouts);
    EXPECT_EQ(text.exitCode, 0) << c.layouts << text.err;
    EXPECT_EQ(text.out.rfind(std::string("card 1: 12345678<Enter>") + c.shown, 0), 0u)
        << c.layouts << ": " << text.out;
  }
  const auto json = Tavrix(run + "--layout fr,us --json");
  std::remove(state.c_str());
  // JSON lists the layouts that agree as well, in the order they were given.
  EXPECT_NE(json.out.find("\"layouts\":[{\"layout\":\"fr\",\"text\":\"&é\\\"'(-è_<Enter>\","
                          "\"differs\":true},{\"layout\":\"us\",\"text\":\"12345678<Enter>\","
                          "\"differs\":false}]"),
            std::string::npos)
      << json.out;
}

TEST(TavrixCliWatch, UsageErrors) {
  // The state file is well-formed up to its interval, which is a word instead of a number.
  const std::string badState = ::testing::TempDir() + "watch_bad_" + std::to_string(getpid());
  if (FILE* f = std::fopen(badState.c_str(), "w")) {
    std::fputs("reader 1\ninterval many\n", f);
    std::fclose(f);
  }
  // The refused UIDs have an odd digit count, 3 bytes, 11 bytes, a 0x prefix or no digits. Among
  // the timeouts, 0.09 and 1000000.1 fall just outside the range, while 99999999 already has too
  // many digits. A card without --simulate, or with a command other than watch, is refused too.
  ExpectCliCases(TAVRIX_CLI, {
                                 {"--simulate --sim-card 04A1B2C watch", 2, ""},
                                 {"--simulate --sim-card 04A1B2 watch", 2, ""},
                                 {"--simulate --sim-card 04A1B2C3D4E5F60718293A watch", 2, ""},
                                 {"--simulate --sim-card 0xA1B2C3 watch", 2, ""},
                                 {"--simulate --sim-card '' watch", 2, ""},
                                 {"--sim-card 04A1B2C3 watch", 2, ""},
                                 {"--simulate --sim-card 04A1B2C3 set", 2, ""},
                                 {"--simulate watch --count 0", 2, ""},
                                 {"--simulate watch --timeout -1", 2, ""},
                                 {"--simulate watch --timeout nan", 2, ""},
                                 {"--simulate watch --timeout inf", 2, ""},
                                 {"--simulate watch --timeout 0x10", 2, ""},
                                 {"--simulate watch --timeout 1e3", 2, ""},
                                 {"--simulate watch --timeout +2", 2, ""},
                                 {"--simulate watch --timeout ' 2'", 2, ""},
                                 {"--simulate watch --timeout 2.", 2, ""},
                                 {"--simulate watch --timeout .5", 2, ""},
                                 {"--simulate watch --timeout 1,5", 2, ""},
                                 {"--simulate watch --timeout 0.09", 2, ""},
                                 {"--simulate watch --timeout 1000000.1", 2, ""},
                                 {"--simulate watch --timeout 99999999", 2, ""},
                                 {"--simulate watch --layout fr,nosuchlayout", 2, ""},
                                 {"--simulate watch --layout fr,", 2, ""},
                                 {"--simulate watch --layout nosuchlayout", 2, ""},
                                 {"--simulate watch --layout '../x'", 2, ""},
                                 {"--simulate --sim-state '" + badState + "' watch", 2, ""},
                                 {"--all watch", 2, ""},
                             });
  std::remove(badState.c_str());
}

TEST(TavrixCliWatch, NoCardSaysWhyAndFails) {
  // The time as given: plain decimals, as many places as typed.
  for (const char* given : {"0.2", "0.25", "0.10"}) {
    const auto timedOut = Tavrix(std::string("--simulate watch --layout us --timeout ") + given);
    EXPECT_EQ(timedOut.exitCode, 1) << given;
    EXPECT_EQ(timedOut.out, std::string("No card within ") + given + " s.\n");
  }
  // No reader: the reader list's own message.
  const auto none = Tavrix("--simulate --sim-readers 1 --reader-index 3 watch --timeout 0.2");
  // Index 3 does not exist when one reader is simulated.
  EXPECT_EQ(none.exitCode, 1);
  // A card on a reader that was never set: nothing is typed, and the run says why.
  const auto unset = Tavrix("--simulate --sim-card 04A1B2C3 watch --timeout 0.2 --layout us");
  EXPECT_EQ(unset.exitCode, 1);
  EXPECT_NE(unset.err.find("type nothing for this card"), std::string::npos) << unset.err;
  // Scripts that read what a card with a UID only does not have: the hint says so, not "set".
  const struct {
    const char* set;
    const char* hint;
  } hints[] = {
      {"--operation iso14443a", "holds a UID only"},  {"--operation iso14443b", "holds a UID only"},
      {"--operation iso15693", "holds a UID only"},   {"--operation emv", "holds a UID only"},
      {"--operation uid --key-value Enter", nullptr},
  };
  // The uid row is the control: the same card is typed when the scripts need nothing but its UID,
  // so no hint is due.
  for (const auto& h : hints) {
    const std::string state = StateAfterSet("hint", h.set);
    const auto run = Tavrix("--simulate --sim-state '" + state +
                            "' --sim-card 04A1B2C3 watch --count 1 --timeout 0.3 --layout us");
    std::remove(state.c_str());
    if (h.hint == nullptr) {
      EXPECT_EQ(run.exitCode, 0) << h.set << run.err;
      EXPECT_EQ(run.err.find("run set first"), std::string::npos) << run.err;
      continue;
    }
    EXPECT_EQ(run.exitCode, 1) << h.set;
    EXPECT_NE(run.err.find(h.hint), std::string::npos) << h.set << ": " << run.err;
    // Running set again would not give the card the missing data, so that advice must stay away.
    EXPECT_EQ(run.err.find("run set first"), std::string::npos) << h.set << ": " << run.err;
  }
}

TEST(TavrixCliWatch, AnInterruptEndsTheWatchLikeAnyOtherEnd) {
  // The sleep gives the program time to install its handler before the signal comes. A shell
  // without job control starts background commands with SIGINT ignored, so the program has to
  // install its own handler for the signal to count. `wait $pid` passes the program's exit code on
  // as the shell's.
  const auto run = RunCli("/bin/sh", "-c '\"" + std::string(TAVRIX_CLI) +
                                         "\" --simulate watch --layout us & pid=$!; sleep 1; "
                                         "kill -INT $pid; wait $pid'");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "No card seen.\n");
}

}  // namespace
