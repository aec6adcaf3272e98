#include "recovery_advice.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli_runner.h"

namespace {

TEST(RecoveryAdvice, QuotesForTheShell) {
  using brennor_cli::ShellQuote;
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
    EXPECT_EQ(run.out, word) << quoted;
  }
}

// The advice for each stage a flash can be stopped in, by what a fresh list shows then.
TEST(RecoveryAdvice, SaysWhereTheReaderIsAtEachStage) {
  using brennor::DownloadStage;
  using brennor_cli::RecoveryAdvice;
  const std::string again =
      "start the flash again with: brennor-cli --reader 'Card Reader' "
      "flash 'my image.cvok'";
  const std::string isp =
      "write the image again with: brennor-cli --reader 'HID ISP' flash "
      "'my image.cvok'";
  const std::string readme = "see \"A download was interrupted\"";
  struct Case {
    DownloadStage stage;
    bool ispListed, readerListed;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {DownloadStage::kSwitch,
       false,
       true,
       {"before the reader answered the switch", "normal mode", again}},
      {DownloadStage::kSwitch,
       false,
       false,
       {"before the reader answered the switch", "not listed now", readme}},
      {DownloadStage::kSwitch, true, false, {"left in boot mode, listed as \"HID ISP\"", isp}},
      {DownloadStage::kSearch, false, true, {"looking for the reader", "normal mode", again}},
      {DownloadStage::kSearch, true, false, {"listed as \"HID ISP\"", isp}},
      {DownloadStage::kErase, false, false, {"before the erase", "firmware whole", readme}},
      {DownloadStage::kErase, true, false, {isp}},
      {DownloadStage::kDownload, false, false, {"half-written", readme}},
      {DownloadStage::kDownload, true, false, {isp}},
  };
  for (const auto& c : cases) {
    const std::string advice =
        RecoveryAdvice(c.stage, {c.ispListed, c.readerListed}, "Card Reader", "my image.cvok");
    EXPECT_EQ(advice.rfind("brennor-cli: ", 0), 0u) << advice;
    for (const auto& part : c.parts) {
      EXPECT_NE(advice.find(part), std::string::npos) << static_cast<int>(c.stage) << "\n"
                                                      << advice;
    }
    // Only what is known is said: boot mode only once the reader was seen there.
    const bool bootKnown =
        c.ispListed || c.stage == DownloadStage::kErase || c.stage == DownloadStage::kDownload;
    EXPECT_EQ(advice.find("left in boot mode") != std::string::npos, bootKnown) << advice;
  }
}

}  // namespace
