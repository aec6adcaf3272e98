/*
 * Sends hand-built frames to the simulated reader and checks its answers and the state they leave,
 * first on the model alone, then through the backend's device handles. Frame and IspFrame build
 * the normal-mode and boot-mode requests, and Head cuts an answer to the bytes compared. The steps
 * of a test build on one another, and a mode change waits until the answer is fetched:
 * AfterInputReport tells the model so, while on a handle GetInputReport is enough.
 */
#include "reader_sim/sim_reader_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reader_link/reader_frame.h"
#include "reader_sim/sim_backend.h"
#include "reader_sim/sim_state.h"

namespace reader_sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using reader_link::BuildCommandFrame;

Report Frame(std::uint8_t code, Bytes data = {}) {
  return *BuildCommandFrame(code, data);
}
Bytes Head(const Report& r, std::size_t n) {
  return Bytes(r.begin(), r.begin() + n);
}

// The length in r[3] counts itself and all up to the check byte, which lands right after. Writing
// {1, 2} gives 2 + 7 = 9 and a check byte at r[12]; other commands ignore data and offset, with
// length 3 and the check byte at r[6]. A 65-byte report has room for 54 data bytes at most.
Report IspFrame(std::uint8_t command, Bytes data = {}, std::uint32_t offset = 0) {
  Report r{};
  r[1] = 0xAA;
  r[2] = 0xBB;
  r[4] = command;
  if (command == 0x32) {
    r[3] = static_cast<std::uint8_t>(data.size() + 7);
    r[5] = static_cast<std::uint8_t>(data.size());
    r[6] = static_cast<std::uint8_t>(offset >> 24);
    r[7] = static_cast<std::uint8_t>(offset >> 16);
    r[8] = static_cast<std::uint8_t>(offset >> 8);
    r[9] = static_cast<std::uint8_t>(offset);
    std::copy(data.begin(), data.end(), r.begin() + 10);
  } else {
    r[3] = 3;
    r[5] = 0xFF;
  }
  r[3u + r[3]] = reader_link::XorCheckByte(r.data() + 3, r[3]);
  return r;
}

TEST(SimReaderModel, NormalModeAnswersAndState) {
  SimReaderModel m;
  // The last byte is the XOR of those from the length on: 0x07 ^ 0x00 ^ 0xE1 ^ 16 = 0xF6.
  EXPECT_EQ(Head(m.HandleOutput(Frame(0xE1)).response, 9),
            (Bytes{0, 0x00, 0x07, 0x00, 0xE1, 16, 0, 0, 0xF6}));
  // The first data byte becomes the interval and the third the slot.
  EXPECT_EQ(Head(m.HandleOutput(Frame(0xE2, {7, 0, 1})).response, 6),
            (Bytes{0, 0x00, 0x04, 0x00, 0xE2, 0xE6}));
  EXPECT_EQ(m.interval, 7);
  EXPECT_EQ(m.slot, 1);
  m.HandleOutput(Frame(0xE4, {0x33, 0x22, 0, 0}));
  m.HandleOutput(Frame(0xE5, {0xA5, 0x01}));
  EXPECT_THAT(m.scripts, testing::ElementsAre(Bytes{0x33, 0x22, 0, 0}));
  EXPECT_TRUE(m.started);
  // Only the exact A5 01 forms delete or start the scripts.
  m.started = false;
  m.HandleOutput(Frame(0xE3, {0xA5, 0x02}));
  m.HandleOutput(Frame(0xE5));
  EXPECT_EQ(m.scripts.size(), 1u);
  EXPECT_FALSE(m.started);
  m.HandleOutput(Frame(0xE3, {0xA5, 0x01}));
  EXPECT_TRUE(m.scripts.empty());

  Report bad = Frame(0xE1);
  bad[5] ^= 1;  // wrong check byte
  Report zero{};
  for (const Report& r : {bad, zero}) {
    EXPECT_EQ(Head(m.HandleOutput(r).response, 6), (Bytes{0, 0x00, 0x04, 0x00, 0x00, 0x04}));
  }
}

TEST(SimReaderModel, BootModeRoundTrip) {
  SimReaderModel m;
  m.HandleOutput(Frame(0xF2, {'C', 'S', '3', '2'}));
  EXPECT_EQ(m.mode(), SimMode::kNormal) << "switches only after the answer was fetched";
  m.AfterInputReport();
  EXPECT_EQ(m.mode(), SimMode::kIsp);

  EXPECT_EQ(m.HandleOutput(IspFrame(0x32, {1, 2}, 0)).response[5], 0x01) << "write before erase";
  EXPECT_EQ(m.HandleOutput(IspFrame(0x31)).response[5], 0x00);
  EXPECT_EQ(m.HandleOutput(IspFrame(0x32, {1, 2}, 0)).response[5], 0x00);
  // Two bytes are stored, so the next write has to start at offset 2.
  EXPECT_EQ(m.HandleOutput(IspFrame(0x32, {3}, 4)).response[5], 0x01) << "offset gap";
  // Altered after its check byte was computed. The refusal must leave the image as it was, since
  // the intact write at the same offset is accepted next.
  Report corrupt = IspFrame(0x32, {3}, 2);
  corrupt[10] ^= 0xFF;
  EXPECT_EQ(m.HandleOutput(corrupt).response[5], 0x01);
  EXPECT_EQ(m.HandleOutput(IspFrame(0x32, {3}, 2)).response[5], 0x00);
  EXPECT_EQ(m.ispImage, (Bytes{1, 2, 3}));
  EXPECT_EQ(m.HandleOutput(IspFrame(0x33)).response[5], 0x00);
  m.AfterInputReport();
  EXPECT_EQ(m.mode(), SimMode::kNormal);
}

TEST(SimBackend, FaultsAndStaleHandles) {
  SimBackend sim;
  // Counted from 1, so each exchange below meets its own case: a refusal, a lost answer, a good
  // answer, then a failed send.
  sim.AddReader({.refuseNth = 1, .failInputNth = 2, .vanishBeforeNth = 4});
  auto device = sim.Open(sim.Enumerate().at(0).path).device;
  ASSERT_TRUE(device);
  Report in{};
  EXPECT_TRUE(device->SendOutputReport(Frame(0xE1)));
  EXPECT_TRUE(device->GetInputReport(in));
  EXPECT_EQ(in[4], 0x00) << "refused";
  EXPECT_TRUE(device->SendOutputReport(Frame(0xE1)));
  EXPECT_FALSE(device->GetInputReport(in)) << "input call fails";
  EXPECT_TRUE(device->SendOutputReport(Frame(0xE1)));
  EXPECT_TRUE(device->GetInputReport(in));
  EXPECT_FALSE(device->SendOutputReport(Frame(0xE1))) << "vanished";
  EXPECT_TRUE(sim.Enumerate().empty());

  SimBackend isp;
  isp.AddReader();
  auto reader = isp.Open(isp.Enumerate().at(0).path).device;
  // Other data bytes than in BootModeRoundTrip, and the reader switches all the same.
  ASSERT_TRUE(reader->SendOutputReport(Frame(0xF2, {1, 2, 3, 4})));
  ASSERT_TRUE(reader->GetInputReport(in));
  EXPECT_EQ(in[4], 0xF2);
  EXPECT_FALSE(reader->SendOutputReport(Frame(0xE1))) << "the normal-mode handle is stale";
  const auto devices = isp.Enumerate();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].productString, u"HID ISP");
  EXPECT_EQ(devices[0].productId, kSimIspProductId);
}

}  // namespace
}  // namespace reader_sim
