/*
 * Checks the advice a user gets after a flash was stopped: where the reader is now and which
 * command to paste. One function quotes a word for the shell, one looks the chosen reader up in a
 * fresh device list, and one turns a stage, the reader's state and an image path into text. The
 * tests don't chain them: the advice test fills in the reader's state by hand, and the lookup test
 * checks those same fields as a result. Each test walks a table of cases with EXPECT checks, so
 * one bad row doesn't hide the rest, and no state passes between tests.
 */
#include "recovery_advice.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli_runner.h"

namespace {

TEST(RecoveryAdvice, QuotesForTheShell) {
  using brennor_cli::ShellQuote;
  // Words of plain file name characters must come back unchanged; a blank or a shell character
  // puts the whole word in single quotes. A single quote can't stand inside those, so it's.cvok
  // closes them, adds an escaped quote and opens them again.
  const std::pair<std::string, std::string> cases[] = {
      {"reader.cvok", "reader.cvok"},
      {"/home/me/fw-1.8_x+y@z%=a:b,c.cvok", "/home/me/fw-1.8_x+y@z%=a:b,c.cvok"},
      {"my image.cvok", "'my image.cvok'"},
      {"HID ISP", "'HID ISP'"},
      {"it's.cvok", "'it'\\''s.cvok'"},
      {"$HOME/a*b?`c`;d&e|f\"g\"", "'$HOME/a*b?`c`;d&e|f\"g\"'"},
      {"", "''"},
  };
  for (const auto& [word, quoted] : cases) {
    EXPECT_EQ(ShellQuote(word), quoted) << word;
    // Through a real shell it comes back as the one word it was.
    const auto run = RunCli("/bin/sh", "-c 'printf %s \"$1\"' sh " + quoted);
    // printf %s adds no newline, so the output compares whole. The sh before the word fills $0 and
    // the word lands in $1; left unquoted, my image.cvok would split and print only my.
    EXPECT_EQ(run.out, word) << quoted;
  }
}

// The advice for each stage a flash can be stopped in, by what a fresh list shows then and
// whether the reader has a location.
TEST(RecoveryAdvice, SaysWhereTheReaderIsAtEachStage) {
  using brennor::DownloadStage;
  using brennor_cli::RecoveryAdvice;
  using Shown = brennor_cli::ShownAfterStop;
  // The image name has a blank, so each expected command also shows that the advice quotes its
  // arguments.
  const std::string byPort = "brennor-cli --reader-port sim-2 flash 'my image.cvok'";
  const std::string byName = "brennor-cli --reader 'Card Reader' flash 'my image.cvok'";
  const std::string byIsp = "brennor-cli --reader 'HID ISP' flash 'my image.cvok'";
  // Expected in place of a command when neither a location nor a unique name picks out the reader.
  const std::string readme = "see \"A download was interrupted\"";
  const std::string several = "more than one row is listed as";
  struct Case {
    DownloadStage stage;
    Shown shown;
    const char* location;
    // Decides only when there is no location: true allows a command by name, false must give the
    // text about several rows. Rows with a location keep it false and still expect the command by
    // port.
    bool nameOnOneRow;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {DownloadStage::kSwitch,
       Shown::kNormal,
       "",
       true,
       {"before the reader answered the switch", "normal mode",
        "start the flash again with: " + byName}},
      {DownloadStage::kSwitch,
       Shown::kNormal,
       "sim-2",
       false,
       {"before the reader answered the switch", "own name at sim-2", byPort}},
      {DownloadStage::kSwitch, Shown::kNormal, "", false, {"normal mode", several, readme}},
      {DownloadStage::kSwitch,
       Shown::kNotListed,
       "",
       false,
       {"before the reader answered the switch", "not listed now", readme}},
      {DownloadStage::kSwitch, Shown::kNotListed, "sim-2", false, {"nothing is listed at sim-2"}},
      {DownloadStage::kSwitch,
       Shown::kBootMode,
       "sim-2",
       false,
       {"left in boot mode, listed as \"HID ISP\" at sim-2", byPort}},
      {DownloadStage::kSearch,
       Shown::kNormal,
       "sim-2",
       false,
       {"looking for the reader", "normal mode", byPort}},
      {DownloadStage::kSearch, Shown::kNormal, "", true, {"looking for the reader", byName}},
      {DownloadStage::kSearch, Shown::kBootMode, "", true, {"listed as \"HID ISP\"", byIsp}},
      {DownloadStage::kSearch, Shown::kNotListed, "sim-2", false, {"nothing is listed at sim-2"}},
      {DownloadStage::kErase, Shown::kNotListed, "", false, {"before the erase", readme}},
      {DownloadStage::kErase,
       Shown::kNotListed,
       "sim-2",
       false,
       {"before the erase", "boot mode at sim-2", "firmware whole", readme}},
      {DownloadStage::kErase, Shown::kBootMode, "sim-2", false, {byPort}},
      {DownloadStage::kDownload, Shown::kNotListed, "", false, {"half-written", readme}},
      {DownloadStage::kDownload, Shown::kBootMode, "", true, {byIsp}},
      {DownloadStage::kDownload, Shown::kBootMode, "", false, {several, readme}},
      {DownloadStage::kDownload, Shown::kBootMode, "sim-2", false, {"at sim-2", byPort}},
  };
  for (const auto& c : cases) {
    brennor_cli::ReaderAfterStop reader;
    reader.shown = c.shown;
    reader.location = c.location;
    reader.nameOnOneRow = c.nameOnOneRow;
    // Rows that are not listed get a name here too, but none of them expects a command.
    reader.listedName = c.shown == Shown::kBootMode ? "HID ISP" : "Card Reader";
    const std::string advice = RecoveryAdvice(c.stage, reader, "my image.cvok");
    const std::string label = std::to_string(static_cast<int>(c.stage)) + "/" +
                              std::to_string(static_cast<int>(c.shown)) + "/" + c.location + "\n" +
                              advice;
    for (const auto& part : c.parts) EXPECT_NE(advice.find(part), std::string::npos) << label;
    // Only what is known is said: boot mode only once the reader was seen there.
    const bool bootKnown = c.shown == Shown::kBootMode || c.stage == DownloadStage::kErase ||
                           c.stage == DownloadStage::kDownload;
    // Compared as equal, so the phrase must also be absent: a reader not listed after kSwitch must
    // not be called left in boot mode, while one not listed after kDownload must be.
    EXPECT_EQ(advice.find("left in boot mode") != std::string::npos, bootKnown) << label;
    // A reader with a location is named by it, never by a name another row may carry.
    if (*c.location != '\0') {
      // The blank after --reader matters: without it the search would also match --reader-port.
      EXPECT_EQ(advice.find("--reader "), std::string::npos) << label;
    }
  }
}

// Where the chosen reader is in a fresh list: at its location when it has one, else by name.
TEST(RecoveryAdvice, FindsTheChosenReaderInAFreshList) {
  using brennor::DownloadStage;
  using Shown = brennor_cli::ShownAfterStop;
  struct Row {
    const char* name;
    const char* location;
  };
  // Rows are added in the order given, so a case's chosen value is an index into its before list.
  const auto table = [](const std::vector<Row>& rows) {
    reader_link::DeviceTable t;
    for (const Row& r : rows) t.Add(reader_link::kKindHid, r.name, r.location);
    return t;
  };
  const std::vector<Row> three = {
      {"HID ISP", "sim-1"}, {"Simulated Reader", "sim-2"}, {"Simulated Reader", "sim-3"}};
  struct Case {
    const char* name;
    std::vector<Row> before;
    int chosen;
    std::vector<Row> now;
    DownloadStage stage;
    Shown shown;
    const char* listedName;
    bool nameOnOneRow;
  };
  // In the first case row 1 of the old list is at sim-2, and the new list shows HID ISP there, so
  // it is in boot mode. sim-1 carries that name as well, so nameOnOneRow is false.
  const Case cases[] = {
      {"half-written beside a stale HID ISP",
       three,
       1,
       {{"HID ISP", "sim-1"}, {"HID ISP", "sim-2"}, {"Simulated Reader", "sim-3"}},
       DownloadStage::kDownload,
       Shown::kBootMode,
       "HID ISP",
       false},
      {"never switched, another in boot mode", three, 2, three, DownloadStage::kSearch,
       Shown::kNormal, "Simulated Reader", false},
      {"gone from its location",
       three,
       2,
       {{"HID ISP", "sim-1"}},
       DownloadStage::kSearch,
       Shown::kNotListed,
       "",
       false},
      {"no locations: the one HID ISP after the erase began",
       {{"Simulated Reader", ""}, {"Simulated Reader", ""}},
       1,
       {{"Simulated Reader", ""}, {"HID ISP", ""}},
       DownloadStage::kDownload,
       Shown::kBootMode,
       "HID ISP",
       true},
      {"no locations: still in normal mode under a shared name",
       {{"Simulated Reader", ""}, {"Simulated Reader", ""}},
       1,
       {{"Simulated Reader", ""}, {"Simulated Reader", ""}},
       DownloadStage::kSearch,
       Shown::kNormal,
       "Simulated Reader",
       false},
      {"no locations: a HID ISP that was there before is not taken for it",
       {{"HID ISP", ""}, {"Card Reader", ""}},
       1,
       {{"HID ISP", ""}, {"Card Reader", ""}},
       DownloadStage::kSearch,
       Shown::kNormal,
       "Card Reader",
       true},
      {"no locations: switched during the search",
       {{"Card Reader", ""}},
       0,
       {{"HID ISP", ""}},
       DownloadStage::kSearch,
       Shown::kBootMode,
       "HID ISP",
       true},
      {"no locations: gone",
       {{"Card Reader", ""}},
       0,
       {},
       DownloadStage::kSwitch,
       Shown::kNotListed,
       "",
       false},
  };
  for (const auto& c : cases) {
    const auto found = brennor_cli::FindAfterStop(table(c.before), c.chosen, table(c.now), c.stage);
    EXPECT_EQ(found.shown, c.shown) << c.name;
    EXPECT_EQ(found.listedName, c.listedName) << c.name;
    EXPECT_EQ(found.nameOnOneRow, c.nameOnOneRow) << c.name;
    // The location comes from the old list, so a reader that has gone from sim-3 still reports
    // sim-3.
    EXPECT_EQ(found.location, c.before[static_cast<std::size_t>(c.chosen)].location) << c.name;
  }
}

}  // namespace
