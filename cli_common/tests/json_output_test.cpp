#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace {

std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "json_output_" + name;
}

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Every way a --json run of either program ends before it reaches a reader prints one JSON
// object on standard output (ok false, the message, the reason when there is one) and keeps
// its exit code; what is said for people goes to standard error.
TEST(JsonOutput, EveryEarlyEndIsOneJsonObject) {
  const std::string bad = Temp("incomplete.cvok");
  WriteText(bad, "x");
  const std::string image = RECORDINGS_DATA "/image4k.cvok";
  const std::string notRecording = Temp("not.rec");
  WriteText(notRecording, "S001:0A0B\n");
  const std::string header = "tavrix-brennor-recording 1\nprogram x 1\nargs -\n";
  // A machine with no reader at all, and a recording that is broken at its fourth line.
  const std::string noTavrixReader = Temp("no_reader_t.rec");
  WriteText(noTavrixReader, header + "0.1 - enumerate 0\nexit 1\n");
  const std::string noBrennorReader = Temp("no_reader_b.rec");
  WriteText(noBrennorReader, header + "0.1 - pcsc-establish fail -\n0.2 - enumerate 0\nexit 1\n");
  const std::string broken = Temp("broken.rec");
  WriteText(broken, header + "0.1 4294967295 enumerate 0\n");
  const std::string other = Temp("other.rec");
  WriteText(other, header + "0.1 - wait 5\n");
  const std::string zeros(64, '0');

  struct Case {
    const char* program;
    std::string args;
    int exitCode;
    std::string message;  // empty: any
  };
  const std::vector<Case> cases = {
      // Usage errors, found by the option parser or after it.
      {TAVRIX_CLI, "--json --no-such-option list", 2, ""},
      {TAVRIX_CLI, "--simulate --json set", 2, "--json is for list, watch, doctor and --all"},
      {TAVRIX_CLI, "--simulate --json --all list", 2, "--all is for set, load and interval"},
      {TAVRIX_CLI, "--simulate --json --all doctor", 2, "--all is for set, load and interval"},
      {TAVRIX_CLI, "--simulate --all doctor --json", 2, "--all is for set, load and interval"},
      {TAVRIX_CLI, "--simulate --json --all set --save '" + Temp("x.cfg") + "'", 2,
       "--all writes into readers; --save writes a file"},
      {TAVRIX_CLI, "--json --sim-readers 2 list", 2, ""},
      {BRENNOR_CLI, "--json --no-such-option list", 2, ""},
      {BRENNOR_CLI, "--simulate --json flash '" + image + "'", 2,
       "--json is for list, flash --all and doctor"},
      {BRENNOR_CLI, "--simulate --json --reader x flash --all '" + image + "'", 2,
       "flash --all writes every reader; it takes no --reader, --reader-index or --reader-port"},
      // Recordings that cannot be replayed, or that differ at once.
      {TAVRIX_CLI, "--json --replay '" + notRecording + "' list", 2,
       "Recording unreadable at line 1: not a recording of version 1"},
      {TAVRIX_CLI, "--json --replay '" + broken + "' --all set", 2,
       "Recording unreadable at line 4: not a row (- or 0 to 15): 4294967295"},
      {BRENNOR_CLI, "--json --replay '" + broken + "' list", 2, ""},
      {TAVRIX_CLI, "--json --replay '" + other + "' list", 3,
       "Replay differs at line 4: expected wait 5, got enumerate"},
      {BRENNOR_CLI, "--json --replay '" + other + "' flash --all '" + image + "'", 3, ""},
      // No reader to run on, and an image that is not to be written.
      {TAVRIX_CLI, "--simulate --reader-port nowhere watch --json --timeout 1", 1,
       "Please make sure device is valid!"},
      {TAVRIX_CLI, "--json --replay '" + noTavrixReader + "' --all set", 1, "Not find any device!"},
      {BRENNOR_CLI, "--json --replay '" + noBrennorReader + "' flash --all '" + image + "'", 1,
       "Not find any device!"},
      {BRENNOR_CLI, "--simulate --json flash --all '" + bad + "'", 1,
       "*.cvok file is incomplete!!!"},
      {BRENNOR_CLI, "--simulate --json flash --all '" + Temp("missing.cvok") + "'", 1,
       "Read File Error!"},
      {BRENNOR_CLI, "--simulate --json flash --all '" + image + "' --expect-sha256 " + zeros, 1,
       "Image digest mismatch: expected " + zeros +
           ", found "
           "0ecdb420b031cd4fbaecd23379108355a03e8182ea44b0085dd9e8d7bfa5a5da"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    const CliRun run = RunCli(c.program, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    ASSERT_TRUE(nlohmann::json::accept(run.out)) << "standard output: " << run.out;
    const auto object = nlohmann::json::parse(run.out);
    ASSERT_TRUE(object.is_object()) << run.out;
    EXPECT_EQ(object.value("ok", true), false);
    const std::string message = object.value("message", "");
    EXPECT_NE(message, "");
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message);
    }
    // A usage error or a replay that stops is said for people on standard error too.
    if (c.exitCode != 1) {
      EXPECT_NE(run.err, "");
    }
  }
  for (const auto& file : {bad, notRecording, noTavrixReader, noBrennorReader, broken, other}) {
    std::remove(file.c_str());
  }
}

}  // namespace
