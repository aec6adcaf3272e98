/*
 * Checks the text that the tracing wrappers write around a simulated backend and a recording
 * sleeper. Wrappers given the same stream write into it in call order, so the tests compare whole
 * lines and their sequence. They also check that waits, failure kinds and reasons still come
 * through the wrappers unchanged.
 */
#include "reader_link/trace.h"

#include <gtest/gtest.h>

#include <sstream>

#include "reader_link/reader_frame.h"
#include "reader_sim/sim_backend.h"

namespace reader_link {
namespace {

TEST(Trace, OneLinePerReportAndWait) {
  reader_sim::SimBackend sim;
  sim.AddReader();
  std::ostringstream out;
  auto backend = MakeTracingBackend(sim, out);
  RecordingSleeper recorder;
  auto sleeper = MakeTracingSleeper(recorder, out);
  sleeper->SleepMs(500);
  auto device = backend->Open(backend->Enumerate().at(0).path).device;
  ASSERT_TRUE(device);
  ASSERT_TRUE(SendNamedCommand(*device, cmd::kReadParameters, {}));
  // The trace shows all 65 bytes of a report, the leading report id included: 6 spelled out plus
  // 59 zeros going out, 9 plus 56 coming in.
  std::string zeros;
  for (int i = 0; i < 59; ++i) zeros += " 00";
  std::string zeros56;
  for (int i = 0; i < 56; ++i) zeros56 += " 00";
  EXPECT_EQ(out.str(), "~ wait 500\n> 00 00 04 00 E1 E5" + zeros +
                           "\n< 00 00 07 00 E1 10 00 00 F6" + zeros56 + "\n");
  EXPECT_EQ(recorder.waits, (std::vector<std::uint32_t>{500}));
}

// A failed call leaves one "! " line with the reason, where a report line would have been;
// the report lines around it stay as they are.
TEST(Trace, FailedCallsLeaveTheirReason) {
  struct Case {
    const char* name;
    reader_sim::SimFaults faults;
    bool sendOk;
    bool getOk;
    const char* failureLine;
    const char* reason;
  };
  // Each fault strikes the first call it applies to, so one send and one read are enough to meet
  // it.
  const reader_sim::SimFaults vanish{.vanishBeforeNth = 1};
  const reader_sim::SimFaults failOutput{.failOutputNth = 1};
  const reader_sim::SimFaults failInput{.failInputNth = 1};
  const Case cases[] = {
      {"vanished reader", vanish, false, false, "! output report failed: No such device",
       "No such device"},
      {"refused output report", failOutput, false, false, "! output report failed: Broken pipe",
       "Broken pipe"},
      {"lost input report", failInput, true, false, "! input report failed: Broken pipe",
       "Broken pipe"},
  };
  for (const auto& c : cases) {
    reader_sim::SimBackend sim;
    sim.AddReader(c.faults);
    std::ostringstream out;
    // The last argument is put in front of each trace line.
    auto backend = MakeTracingBackend(sim, out, "3\t");
    auto device = backend->Open(backend->Enumerate().at(0).path).device;
    ASSERT_TRUE(device) << c.name;
    Report report{};
    // Byte 4 is where the command code sits, as in the traced line of the test above.
    report[4] = 0xE1;
    const auto sent = device->SendOutputReport(report);
    EXPECT_EQ(sent.ok, c.sendOk) << c.name;
    // The read is tried even after a failed send: the table expects it to fail too, with the same
    // reason.
    const auto got = device->GetInputReport(report);
    EXPECT_EQ(got.ok, c.getOk) << c.name;
    std::istringstream lines(out.str());
    std::string first;
    std::string second;
    std::getline(lines, first);
    std::getline(lines, second);
    const std::string failure = std::string("3\t") + c.failureLine;
    // A send that works leaves its own report line first, so the failure is the second line;
    // otherwise the failure is the first. The 10 characters compared are the prefix, the arrow and
    // the first two bytes.
    if (c.sendOk) {
      EXPECT_EQ(first.substr(0, 10), "3\t> 00 00 ") << c.name;
      EXPECT_EQ(second, failure) << c.name;
    } else {
      EXPECT_EQ(first, failure) << c.name;
    }
    // The trace passes the failure on as it came.
    EXPECT_EQ(got.reason, c.reason) << c.name;
    EXPECT_EQ(got.kind, FailureKind::kDeviceIo) << c.name;
    if (!c.sendOk) {
      EXPECT_EQ(sent.reason, c.reason) << c.name;
    }
  }
}

TEST(Trace, FailedOpenLeavesItsReason) {
  reader_sim::SimBackend sim;
  std::ostringstream out;
  auto backend = MakeTracingBackend(sim, out);
  // No reader was added to the simulator, so this path names nothing.
  const auto opened = backend->Open("sim:9");
  EXPECT_EQ(opened.device, nullptr);
  EXPECT_EQ(opened.kind, FailureKind::kNoReader);
  EXPECT_EQ(out.str(), "! open failed: No such file or directory\n");
  EXPECT_EQ(opened.reason, "No such file or directory");
}

}  // namespace
}  // namespace reader_link
