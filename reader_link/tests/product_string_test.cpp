#include "reader_link/product_string.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include "reader_link/device_table.h"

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

// A serial number string as text: UTF-8 of the units, a unit that is half a character the
// replacement character.
TEST(ProductString, Utf16ToUtf8) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"SIM1001", "SIM1001"},
      {u"", ""},
      {u"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {u"A\n\x1b", "A\n\x1b"},  // control characters stay: whoever shows them escapes them
      {std::u16string{u'A', static_cast<char16_t>(0xD800), u'B'},
       "A\xef\xbf\xbd"
       "B"},
      {std::u16string{static_cast<char16_t>(0xDC00)}, "\xef\xbf\xbd"},
  };
  for (const auto& [utf16, utf8] : cases) EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

// Names as shown and as typed. Typed text is read in the terminal's character set: UTF-8
// here, as the command-line programs fall back to when the environment names none.
TEST(ProductString, NamesShownAndTyped) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr &&
      std::setlocale(LC_CTYPE, ".UTF-8") == nullptr) {
    GTEST_SKIP() << "no UTF-8 character set here";
  }
  struct Case {
    std::u16string product;  // the device's product string
    std::string shown;       // the listed name, UTF-8
    std::string typed;       // a --reader text that must choose it
  };
  const Case cases[] = {
      {u"Simulated Reader", "Simulated Reader", "Simulated Reader"},
      {u"Lecteur carte \u00e9", "Lecteur carte \u00e9", "Lecteur carte \u00e9"},
      {u"\u00e9t\u00e9", "\u00e9t\u00e9", "\u00e9t\u00e9"},
      // U+4E2D gives its two bytes, 2D and 4E: shown as "-N", typed either way.
      {u"\u4e2d", "-N", "\u4e2d"},
      {u"\u4e2d", "-N", "-N"},
      {u"A\u0100", "A", "A\u0100"},
      {u"\u00ff\u0080", "\u00ff\u0080", "\u00ff\u0080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string narrowed = NarrowProductString(c.product);
    EXPECT_EQ(ShownReaderName(kKindHid, narrowed), c.shown);
    EXPECT_EQ(NarrowTypedName(c.typed), narrowed);
  }
  // A name cut to what the buffer holds: typed in full, it is cut the same way.
  std::string longName;
  for (int i = 0; i < 40; ++i) longName += "\u00e9";
  EXPECT_EQ(NarrowTypedName(longName), NarrowProductString(std::u16string(40, u'\u00e9')));
  // Every name the rule can give is listed as text that, typed, gives it back.
  for (int code = 1; code < 256; ++code) {
    if (code == '\n') continue;  // line feeds never survive the narrowing
    const std::string narrowed = "R" + std::string(1, static_cast<char>(code)) + "x";
    EXPECT_EQ(NarrowTypedName(ShownReaderName(kKindHid, narrowed)), narrowed) << code;
  }
  // A PC/SC reader's name is the service's own text; bytes no character set decodes stay.
  EXPECT_EQ(ShownReaderName(kKindPcsc, "Lecteur \u00e9"), "Lecteur \u00e9");
  EXPECT_EQ(NarrowTypedName("caf\xe9"), "caf\xe9");
  std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
}  // namespace reader_link
