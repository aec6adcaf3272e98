// tavrix-cli whose output nobody reads any more: the action still ends and tells its outcome
// through the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace {

TEST(TavrixCli, OutputClosedByItsReaderIsDropped) {
  const std::vector<std::vector<std::string>> cases = {
      {"--simulate", "set"},
      {"--simulate", "--trace", "send", "E0"},
      {"--simulate", "--sim-refuse", "1", "set"},
  };
  const std::vector<int> exitCodes = {0, 0, 1};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].back());
    ChildProcess cli(TAVRIX_CLI, cases[i]);
    // Gone before the first line: every action waits 500 ms after opening the reader.
    cli.CloseOutput();
    EXPECT_EQ(cli.Wait(), exitCodes[i]);
  }
}

}  // namespace
