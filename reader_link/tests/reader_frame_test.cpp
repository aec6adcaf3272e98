/*
 * Checks how a command becomes a report, and how an exchange with the reader is judged. The frame
 * tests compare exact bytes. The exchange tests use a simulated reader with planned faults, then a
 * scripted device that counts the calls made to it.
 */
#include "reader_link/reader_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "reader_sim/sim_backend.h"

namespace reader_link {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Head(const Report& r, std::size_t n) {
  return Bytes(r.begin(), r.begin() + n);
}
bool RestIsZero(const Report& r, std::size_t from) {
  return std::all_of(r.begin() + from, r.end(), [](auto b) { return b == 0; });
}

TEST(ReaderFrame, WorkedFrames) {
  const auto read = BuildCommandFrame(cmd::kReadParameters, {});
  ASSERT_TRUE(read);
  // Byte 2 is the payload length plus 3, here 1 + 3 = 4. The check byte after the payload is the
  // XOR of the bytes before it: 04 ^ E1 = E5.
  EXPECT_EQ(Head(*read, 6), (Bytes{0x00, 0x00, 0x04, 0x00, 0xE1, 0xE5}));
  EXPECT_TRUE(RestIsZero(*read, 6));

  const Bytes params{0x10, 0x00, 0x00};
  const auto write = BuildCommandFrame(cmd::kWriteParameters, params);
  ASSERT_TRUE(write);
  EXPECT_EQ(Head(*write, 9), (Bytes{0x00, 0x00, 0x07, 0x00, 0xE2, 0x10, 0x00, 0x00, 0xF5}));
  EXPECT_TRUE(RestIsZero(*write, 9));
}

TEST(ReaderFrame, LengthLimits) {
  const Bytes max(59, 0x11);
  const auto full = BuildCommandFrame(0xE4, max);
  ASSERT_TRUE(full);
  // The command byte and 59 data bytes make a payload of 60, and 60 + 3 = 63.
  EXPECT_EQ((*full)[2], 63);
  // XOR over the frame with its check byte included cancels to 0.
  EXPECT_EQ(XorCheckByte(full->data() + 1, 64), 0) << "check byte is the last report byte";
  EXPECT_FALSE(BuildCommandFrame(0xE4, Bytes(60, 0x11)));

  const auto empty = BuildRawFrame({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(Head(*empty, 5), (Bytes{0x00, 0x00, 0x03, 0x00, 0x03}));
  // A raw frame carries its command inside the payload, so its limit is 60 where a command's data
  // may have 59.
  EXPECT_TRUE(BuildRawFrame(Bytes(60, 0)));
  EXPECT_FALSE(BuildRawFrame(Bytes(61, 0)));
}

TEST(ReaderFrame, ExchangeAndSuccessRule) {
  reader_sim::SimBackend sim;
  // The faults count exchanges, so the order of the calls below matters: the first succeeds, the
  // second is refused, the third fails on output.
  sim.AddReader({.refuseNth = 2, .failOutputNth = 3});
  auto device = sim.Open(sim.Enumerate().at(0).path).device;
  ASSERT_TRUE(device);
  const Bytes a501{0xA5, 0x01};
  Report response{};
  EXPECT_TRUE(SendNamedCommand(*device, cmd::kDeleteScripts, a501, &response));
  // Success means that the answer repeats the command code in byte 4.
  EXPECT_EQ(response[4], 0xE3);
  // Refused: both calls succeed but byte 4 is 0x00.
  const auto refused = SendNamedCommand(*device, cmd::kDeleteScripts, a501, &response);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.kind, FailureKind::kReaderRefused);
  EXPECT_EQ(response[4], 0x00);
  // Output call fails: no input report is asked for, and the transport's failure comes back.
  const auto frame = BuildCommandFrame(cmd::kStartScripts, a501);
  const auto lost = ExchangeFrame(*device, *frame, response);
  EXPECT_FALSE(lost);
  EXPECT_EQ(lost.kind, FailureKind::kDeviceIo);
  EXPECT_EQ(lost.reason, "Broken pipe");
  // Data no frame holds is refused before the reader is asked.
  EXPECT_EQ(SendNamedCommand(*device, cmd::kWriteParameters, Bytes(60, 0x11)).kind,
            FailureKind::kBadInput);
}

// A device whose calls do what the test says and that counts what it was asked for.
class ScriptedDevice final : public HidDevice {
 public:
  bool outputOk = true;
  int inputCalls = 0;
  Outcome SendOutputReport(const Report&) override {
    return outputOk ? Outcome::Success({}) : SendFailed("Broken pipe");
  }
  Outcome GetInputReport(Report& report) override {
    ++inputCalls;
    // A short answer: only the first bytes are written, as a driver may do.
    const std::uint8_t answer[] = {0x00, 0x00, 0x04, 0x00, 0xE1};
    std::copy(std::begin(answer), std::end(answer), report.begin());
    return Outcome::Success({});
  }
};

TEST(ReaderFrame, ExchangeAsksForNoAnswerAfterAFailedOutputAndClearsTheBuffer) {
  ScriptedDevice device;
  const auto frame = BuildCommandFrame(cmd::kReadParameters, {});
  Report response;
  // Filled with a value other than 0, so that a byte left from before the exchange shows up.
  response.fill(0xEE);
  device.outputOk = false;
  EXPECT_FALSE(ExchangeFrame(device, *frame, response));
  EXPECT_EQ(device.inputCalls, 0);

  device.outputOk = true;
  ASSERT_TRUE(ExchangeFrame(device, *frame, response));
  EXPECT_EQ(response[4], 0xE1);
  EXPECT_TRUE(RestIsZero(response, 5)) << "no stale byte survives a short answer";
}

}  // namespace
}  // namespace reader_link
