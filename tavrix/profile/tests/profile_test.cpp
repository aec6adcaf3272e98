#include "tavrix_profile/profile.h"

#include <gtest/gtest.h>

#include <ios>

namespace tavrix {
namespace {

TEST(TavrixProfile, ListsItsReadersOnly) {
  struct Case {
    std::uint16_t vid, pid;
    bool listed;
  };
  // Beside each reader the updater alone lists (19f5:1004, 10c4:0007): Tavrix leaves it alone.
  const Case cases[] = {
      {0x10C4, 0x1009, true},  {0x19F5, 0x1009, true},  {0x19F5, 0x1103, true},
      {0x19F5, 0x0003, true},  {0x19F5, 0x1004, false}, {0x19F5, 0x1234, false},
      {0x19F5, 0x0000, false}, {0x10C4, 0x0007, false}, {0x10C4, 0x1103, false},
      {0x10C4, 0x0008, false}, {0x1234, 0x1009, false}, {0x19F5, 0x0030, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vid << ":" << c.pid);
    EXPECT_EQ(AcceptsIds(c.vid, c.pid), c.listed);
    EXPECT_EQ(kProfile.acceptsIds(c.vid, c.pid), c.listed);
  }
}

// The doctor's "no HID device with ..." names these words.
TEST(TavrixProfile, DoctorNamesTheIdsInWordsAndChecksTheLayout) {
  EXPECT_EQ(reader_link::IdsInWords(kProfile.acceptedIds),
            "vendor 19f5 and product 1009 or xx03, or vendor 10c4 and product 1009");
  EXPECT_EQ(kProfile.updaterAcceptsIds, nullptr);
  EXPECT_TRUE(kProfile.checksKeyboardLayout);
}

}  // namespace
}  // namespace tavrix
