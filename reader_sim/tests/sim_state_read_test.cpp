#include "reader_sim/sim_state_read.h"

#include <gtest/gtest.h>

#include "reader_link/reader_frame.h"
#include "reader_sim/sim_state.h"

namespace reader_sim {
namespace {

TEST(SimStateRead, WhatARunWroteIsWhatTheNextStartsFrom) {
  SimReaderModel first;
  first.interval = 7;
  first.slot = 1;
  first.started = true;
  first.scripts = {{0x33, 0x9F, 0x00, 0x00}, {0x30, 0x30, 0x58}};
  SimReaderModel second;
  const auto parsed = ParseSimState(FormatSimState({&first, &second}));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 2u);
  SimReaderModel restored;
  ApplySimState((*parsed)[0], restored);
  EXPECT_EQ(restored.interval, 7);
  EXPECT_EQ(restored.slot, 1);
  EXPECT_TRUE(restored.started);
  EXPECT_EQ(restored.scripts, first.scripts);
  EXPECT_TRUE((*parsed)[1].scripts.empty());
  EXPECT_EQ((*parsed)[1].interval, 16);
}

// A reader left in boot mode half-written, listed without a location: the next run starts
// from the same mode, image digest and location, and writes them back as they were until the
// image is erased.
TEST(SimStateRead, ModeImageAndLocationLastUntilTheReaderChangesThem) {
  SimReaderModel halfWritten(SimFaults{.startInBootMode = true});
  halfWritten.ispImage = {1, 2, 3};
  const std::string text = FormatSimState({&halfWritten}, false);
  const auto parsed = ParseSimState(text);
  ASSERT_TRUE(parsed);
  const SimReaderState& state = (*parsed)[0];
  EXPECT_TRUE(state.bootMode);
  EXPECT_FALSE(state.located);
  SimReaderModel restored(SimFaults{.startInBootMode = state.bootMode});
  ApplySimState(state, restored);
  EXPECT_EQ(restored.mode(), SimMode::kIsp);
  EXPECT_EQ(FormatSimState({&restored}, state.located), text);
  // An erase (ISP command 0x31) forgets the image the file named.
  Report erase{};
  erase[1] = 0xAA;
  erase[2] = 0xBB;
  erase[3] = 3;
  erase[4] = 0x31;
  erase[6] = reader_link::XorCheckByte(erase.data() + 3, 3);
  restored.HandleOutput(erase);
  EXPECT_NE(FormatSimState({&restored}).find("image 0 -\n"), std::string::npos);
}

TEST(SimStateRead, TextInAnotherShapeIsRefused) {
  const std::string good = "reader 1\nmode normal\ninterval 16\nslot 0\nstarted 0\nimage 0 -\n";
  ASSERT_TRUE(ParseSimState(good));
  for (const std::string& bad : std::vector<std::string>{
           std::string(),
           good.substr(0, good.size() - 1),  // no final line feed
           "reader 2\n" + good.substr(9),    // rows out of order
           good + "\n",                      // an empty line with no block after
           good + "\n\n" + good,             // two empty lines
           "reader 1\ninterval 256\n",       // beyond a byte
           "reader 1\ninterval -1\n",
           "reader 1\ninterval 1x\n",
           "reader 1\nscript 3\n",  // half a byte
           "reader 1\nscript 33zz\n",
           "reader 1\nscript 33aa\n",                           // not upper-case hex
           "reader 1\nscript " + std::string(120, 'A') + "\n",  // longer than one command
           "reader 1\nstarted 2\n",
           "reader 1\nmode sleeping\n",
           "reader 1\ncolour blue\n",
           "reader 1\nslot\n",
           "reader 17\n",
           "reader 1\nlocation sim-1\n",                        // only "none" is written
           "reader 1\nimage 3 abc\n",                           // not a digest
           "reader 1\nimage 0 " + std::string(64, 'a') + "\n",  // a digest of nothing
       }) {
    EXPECT_FALSE(ParseSimState(bad)) << bad;
  }
}

}  // namespace
}  // namespace reader_sim
