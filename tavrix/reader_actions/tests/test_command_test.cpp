/*
 * Checks the preview of a typed command and its sending to a simulated reader. The two treat an
 * odd number of digits differently: the preview refuses "ABC", while sending takes it as 0A BC.
 * SendTest compares the frame in the model's log with the response text handed back.
 */
#include "reader_actions/test_command.h"

#include <gtest/gtest.h>

#include "reader_sim/sim_backend.h"

namespace tavrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TestCommand, Preview) {
  struct Case {
    std::string cmd;
    bool ok;
    const char* header;
    const char* xorText;
  };
  // For "E0 03" the length is 2 + 3 = 5 and the check byte 05 ^ E0 ^ 03 = E6. The last case has
  // 253 bytes, so the length is 0x100: the header shows all three digits, the low byte adds 00 to
  // the check, and an odd number of AA bytes leaves AA.
  const Case cases[] = {
      {"E0 03", true, "000500", "E6"},
      {"", true, "000300", "03"},
      {"e0\t03", true, "000500", "E6"},
      {"ABC", false, "", ""},
      {"112233445566778899", true, "000C00", "1D"},
      {std::string(506, 'A'), true, "0010000", "AA"},  // too long to send, still previewed
  };
  for (const auto& c : cases) {
    const auto p = PreviewCommand(c.cmd);
    EXPECT_EQ(p.ok, c.ok) << c.cmd;
    EXPECT_EQ(p.header, c.header) << c.cmd;
    EXPECT_EQ(p.xorText, c.xorText) << c.cmd;
  }
}

class SendTest : public testing::Test {
 protected:
  void SetUp() override {
    RefreshReaders(sim, table);
    choice = reader_link::DefaultChoice(table);
  }
  // Takes the first logged report; at() throws if nothing was sent.
  Bytes SentHead(std::size_t n) {
    Bytes head;
    sim.WithReader(0, [&](reader_sim::SimReaderModel& m) {
      head.assign(m.outputLog.at(0).begin(), m.outputLog.at(0).begin() + n);
    });
    return head;
  }
  // Members are built in this order, so the reader is plugged into sim before SetUp refreshes the
  // table.
  reader_sim::SimBackend sim;
  reader_sim::SimReaderModel& reader = sim.AddReader();
  reader_link::DeviceTable table;
  reader_link::ReaderChoice choice;
  reader_link::RecordingSleeper sleeper;
};

TEST_F(SendTest, SendsTheTypedFrameAndShowsTheResponse) {
  struct Case {
    const char* cmd;
    Bytes frame;
    const char* response;
  };
  // Response text starts at report byte 1 and runs through the check byte: length 4 gives five
  // bytes, 00 04 00 E0 E4.
  const Case cases[] = {
      {"E0 03", {0, 0, 5, 0, 0xE0, 0x03, 0xE6}, "000400E0E4"},
      {"e0\t 03", {0, 0, 5, 0, 0xE0, 0x03, 0xE6}, "000400E0E4"},
      {"", {0, 0, 3, 0, 0x03}, "0004000004"},  // L = 3 is refused by the reader
      {"ABC", {0, 0, 5, 0, 0x0A, 0xBC, 0xB3}, "0004000A0E"},
      {"E1", {0, 0, 4, 0, 0xE1, 0xE5}, "000700E1100000F6"},
  };
  for (const auto& c : cases) {
    // Without this, SentHead would keep returning the first case's frame.
    sim.WithReader(0, [](reader_sim::SimReaderModel& m) { m.outputLog.clear(); });
    const auto result = SendTestCommand({sim, table, choice, sleeper}, c.cmd);
    EXPECT_EQ(result.message, kMsgSendOk) << c.cmd;
    EXPECT_EQ(SentHead(c.frame.size()), c.frame) << c.cmd;
    ASSERT_TRUE(result.responseText);
    EXPECT_EQ(*result.responseText, c.response) << c.cmd;
  }
  EXPECT_EQ(sim.OpenHandleCount(), 0u);
}

TEST_F(SendTest, RefusalsAndFailures) {
  // Three header bytes, 60 typed bytes and the check byte fill the 64 of a report. 122 digits make
  // 61 bytes, one too many; 120 digits still go out.
  const std::string tooLong(122, 'A');
  auto result = SendTestCommand({sim, table, choice, sleeper}, tooLong);
  EXPECT_EQ(result.message, kMsgCmdTooLong);
  EXPECT_TRUE(sleeper.waits.empty()) << "refused before the reader is opened";
  EXPECT_EQ(SendTestCommand({sim, table, choice, sleeper}, std::string(120, 'A')).message,
            kMsgSendOk);

  result = SendTestCommand({sim, table, {}, sleeper}, "E0");
  EXPECT_EQ(result.message, reader_link::kMsgDeviceInvalid);

  reader_sim::SimBackend failing;
  failing.AddReader({.failInputNth = 1});
  reader_link::DeviceTable t;
  RefreshReaders(failing, t);
  result = SendTestCommand({failing, t, reader_link::DefaultChoice(t), sleeper}, "E0");
  EXPECT_EQ(result.message, kMsgSendErr);
  EXPECT_FALSE(result.responseText);
  EXPECT_EQ(failing.OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace tavrix
