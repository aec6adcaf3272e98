/*
 * Checks which vendor and product ids each of the two programs takes as its reader, one table row
 * per id pair. In these rows whatever Tavrix accepts Brennor accepts too, but not the other way
 * round.
 */
#include "reader_link/id_filters.h"

#include <gtest/gtest.h>

#include <ios>

namespace reader_link {
namespace {

TEST(IdFilters, EachProgramsReaders) {
  struct Case {
    std::uint16_t vid, pid;
    bool tavrix, brennor;
  };
  const Case cases[] = {
      {0x10C4, 0x1009, true, true},   {0x19F5, 0x1009, true, true},
      {0x19F5, 0x1103, true, true},   {0x19F5, 0x0003, true, true},
      {0x19F5, 0x1004, false, true},  {0x19F5, 0x1234, false, true},
      {0x19F5, 0x0000, false, true},  {0x10C4, 0x0007, false, true},
      {0x10C4, 0x1103, false, false}, {0x10C4, 0x0008, false, false},
      {0x1234, 0x1009, false, false},
  };
  for (const Case& c : cases) {
    // Names the failing row in hex, as the table writes it.
    SCOPED_TRACE(testing::Message() << std::hex << c.vid << ":" << c.pid);
    EXPECT_EQ(TavrixAcceptsIds(c.vid, c.pid), c.tavrix);
    EXPECT_EQ(BrennorAcceptsIds(c.vid, c.pid), c.brennor);
  }
}

}  // namespace
}  // namespace reader_link
