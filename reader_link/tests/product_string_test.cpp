#include "reader_link/product_string.h"

#include <gtest/gtest.h>

namespace reader_link {
namespace {

TEST(ProductString, Narrowing) {
  struct Case {
    std::u16string product;
    std::string name;
  };
  const Case cases[] = {
      {u"Simulated Reader", "Simulated Reader"},
      {u"", ""},
      {u"A\u0100", "A"},  // zero high byte of A + zero low byte of U+0100 stop the walk
      {u"\u0100B",
       "\x01"
       "B"},  // a zero low byte alone is dropped
      {u"Line\nFeed", "LineFeed"},
      {u"\u00e9t\u00e9", "\xe9t\xe9"},
      {std::u16string(40, u'x'), std::string(31, 'x')},  // keeps the part that fits
  };
  for (const auto& c : cases) EXPECT_EQ(NarrowProductString(c.product), c.name);
}

TEST(ProductString, BufferWithoutTerminatorStaysInside) {
  ProductBuffer buffer;
  buffer.fill('Z');
  EXPECT_EQ(NarrowProductBuffer(buffer), std::string(64, 'Z'));
  buffer[63] = 0;  // a lone zero in the last byte has no neighbour to pair with
  EXPECT_EQ(NarrowProductBuffer(buffer), std::string(63, 'Z'));
}

}  // namespace
}  // namespace reader_link
