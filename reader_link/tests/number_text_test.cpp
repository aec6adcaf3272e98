/*
 * Checks how number text is read: leading blanks and a sign are taken, reading stops at the first
 * other character, and no digits give 0.
 */
#include "reader_link/number_text.h"

#include <gtest/gtest.h>

namespace reader_link {
namespace {

TEST(NumberText, ReadsLikeTheFieldsDo) {
  struct Case {
    const char* text;
    std::int32_t value;
    std::uint8_t byte;
  };
  // Values too large stop at the 32-bit limits. The byte is the low 8 bits of the value: 300 is
  // 256 + 44, so 44.
  const Case cases[] = {
      {"0", 0, 0},
      {"16", 16, 16},
      {"  7x", 7, 7},
      {"+12", 12, 12},
      {"-1", -1, 255},
      {"", 0, 0},
      {"abc", 0, 0},
      {"256", 256, 0},
      {"300", 300, 44},
      {" \t 9", 9, 9},
      {"- 5", 0, 0},
      {"99999999999999999999", 2147483647, 255},
      {"-99999999999999999999", -2147483647 - 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadNumber(c.text), c.value) << c.text;
    EXPECT_EQ(ReadNumberByte(c.text), c.byte) << c.text;
  }
}

}  // namespace
}  // namespace reader_link
