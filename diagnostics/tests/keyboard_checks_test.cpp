/*
 * Runs CheckReaderKeyboards over hand-built SystemFacts, one keyboard per case, and expects one
 * check whose status and fix text follow from the node's readability and the rules file.
 */
#include <gtest/gtest.h>

#include "diagnostics/checks.h"

namespace diagnostics {
namespace {

TEST(ReaderKeyboardCheck, SaysWhetherWatchMayReadTheReadersKeyboardAndWhatFixesIt) {
  const struct {
    const char* name;
    // With the node unreadable and a rules file present, the last flag picks the advice: false
    // leads to the --subsystem-match=input command, true to the seat advice.
    KeyboardNodeFacts keyboard;
    std::optional<std::string> rulesFile;
    Status status;
    std::string fixPart;
  } cases[] = {
      {"readable",
       {"/dev/hidraw1", "/dev/input/event5", true, true},
       "/lib/x.rules",
       Status::kOk,
       ""},
      {"no keyboard",
       {"/dev/hidraw1", "", false, std::nullopt},
       "/lib/x.rules",
       Status::kWarn,
       "plug it in again"},
      {"no rules",
       {"/dev/hidraw1", "/dev/input/event5", false, false},
       std::nullopt,
       Status::kWarn,
       "install the package"},
      {"rules not applied",
       {"/dev/hidraw1", "/dev/input/event5", false, false},
       "/lib/x.rules",
       Status::kWarn,
       "--subsystem-match=input"},
      {"another seat",
       {"/dev/hidraw1", "/dev/input/event5", false, true},
       "/lib/x.rules",
       Status::kWarn,
       "own seat"},
  };
  for (const auto& c : cases) {
    SystemFacts facts;
    facts.rules = {true, c.rulesFile};
    facts.readerKeyboards = std::vector<KeyboardNodeFacts>{c.keyboard};
    const auto checks = CheckReaderKeyboards(facts);
    ASSERT_EQ(checks.size(), 1u) << c.name;
    EXPECT_EQ(checks[0].name, "reader keyboard");
    EXPECT_EQ(checks[0].status, c.status) << c.name;
    // An empty fixPart is found in any string, so for the readable case this line proves nothing;
    // the next one pins that a kOk check carries no fix and a warning does.
    EXPECT_NE(checks[0].fix.find(c.fixPart), std::string::npos) << c.name << ": " << checks[0].fix;
    EXPECT_EQ(checks[0].fix.empty(), c.status == Status::kOk) << c.name;
  }
  // Where the platform has no such check, nothing is said.
  EXPECT_TRUE(CheckReaderKeyboards(SystemFacts{}).empty());
}

}  // namespace
}  // namespace diagnostics
