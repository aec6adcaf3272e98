#include "reader_link/product_string.h"

#include <gtest/gtest.h>

#include <vector>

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

TEST(ProductString, WideToUtf16) {
  struct Case {
    std::wstring wide;
    std::u16string utf16;
  };
  std::vector<Case> cases = {
      {L"HID ISP", u"HID ISP"},
      {L"", u""},
      {std::wstring(L"Car\0d", 5), u"Car"},  // the library's strings end at the first zero
      {L"\u00e9\u4e2d", u"\u00e9\u4e2d"},
  };
  if constexpr (sizeof(wchar_t) == 4) {
    cases.push_back({std::wstring(1, static_cast<wchar_t>(0x1F600)), u"\U0001F600"});
    // Not characters at all; cut to 16 bits the second would end the name.
    cases.push_back({std::wstring(1, static_cast<wchar_t>(0x123456)), u"\uFFFD"});
    cases.push_back({std::wstring{L'A', static_cast<wchar_t>(0x7F0000), L'B'}, u"A\uFFFDB"});
  }
  for (const auto& c : cases) EXPECT_EQ(WideToUtf16(c.wide), c.utf16);
  EXPECT_EQ(WideToUtf16(static_cast<const wchar_t*>(nullptr)), u"");
}

}  // namespace
}  // namespace reader_link
