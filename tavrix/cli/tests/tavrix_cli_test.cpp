#include <gtest/gtest.h>

#include "cli_runner.h"

namespace {

CliRun Tavrix(const std::string& args) {
  return RunCli(TAVRIX_CLI, args);
}

TEST(TavrixCli, ListOnTheSimulatedReader) {
  const auto run = Tavrix("--simulate list");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "3\tSimulated Reader\nFind device successful.\n");
}

TEST(TavrixCli, SendWithTrace) {
  const auto run = Tavrix("--simulate --trace send \"E0 03\"");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "000400E0E4\nSend Command Success!\n");
  std::string zeros58;
  for (int i = 0; i < 58; ++i) zeros58 += " 00";
  std::string zeros59;
  for (int i = 0; i < 59; ++i) zeros59 += " 00";
  EXPECT_EQ(run.err, "~ wait 500\n> 00 00 05 00 E0 03 E6" + zeros58 + "\n< 00 00 04 00 E0 E4" +
                         zeros59 + "\n");
}

TEST(TavrixCli, ExitCodes) {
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

}  // namespace
