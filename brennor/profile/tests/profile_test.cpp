/*
 * Checks the reader table in two ways: which id pairs it accepts, and how it reads in words.
 */
#include "brennor_profile/profile.h"

#include <gtest/gtest.h>

#include <ios>

namespace brennor {
namespace {

TEST(BrennorProfile, ListsEveryReaderItCanUpdate) {
  struct Case {
    std::uint16_t vid, pid;
    bool listed;
  };
  // Every 19f5 row is listed, up to the extremes 0000 and ffff, because "xxxx" takes any product.
  // Vendor 10c4 passes with 0007 and 1009 only, so its neighbour 0008 fails, and 1009 under vendor
  // 1234 fails too.
  const Case cases[] = {
      {0x10C4, 0x1009, true},  {0x19F5, 0x1009, true},  {0x19F5, 0x1103, true},
      {0x19F5, 0x0003, true},  {0x19F5, 0x1004, true},  {0x19F5, 0x1234, true},
      {0x19F5, 0x0000, true},  {0x19F5, 0xFFFF, true},  {0x10C4, 0x0007, true},
      {0x10C4, 0x1103, false}, {0x10C4, 0x0008, false}, {0x1234, 0x1009, false},
  };
  for (const Case& c : cases) {
    // Names the pair in hex when a row fails; the loop alone would not tell which.
    SCOPED_TRACE(testing::Message() << std::hex << c.vid << ":" << c.pid);
    EXPECT_EQ(AcceptsIds(c.vid, c.pid), c.listed);
    EXPECT_EQ(kProfile.acceptsIds(c.vid, c.pid), c.listed);
    // Its doctor judges a boot-mode device by the same ids.
    EXPECT_EQ(kProfile.updaterAcceptsIds(c.vid, c.pid), c.listed);
  }
}

// The doctor's "no HID device with ..." names these words.
TEST(BrennorProfile, DoctorNamesTheIdsInWords) {
  EXPECT_EQ(reader_link::IdsInWords(kProfile.acceptedIds),
            "vendor 19f5, or vendor 10c4 and product 0007 or 1009");
  EXPECT_FALSE(kProfile.checksKeyboardLayout);
}

}  // namespace
}  // namespace brennor
