#include "reader_sim/sim_state_read.h"

#include <gtest/gtest.h>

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
       }) {
    EXPECT_FALSE(ParseSimState(bad)) << bad;
  }
}

}  // namespace
}  // namespace reader_sim
