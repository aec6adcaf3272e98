/*
 * Tests a table of accepted ids: matching a vendor and product against its patterns, describing
 * the table in words, and checking that its patterns are well formed. The tests run through lists
 * of cases and add the case at hand to the failure message.
 */
#include "reader_link/accepted_ids.h"

#include <gtest/gtest.h>

#include <ios>

namespace reader_link {
namespace {

TEST(AcceptedIds, EachDigitOfTheProductMatchesOrIsAny) {
  // An x accepts any hex digit in its place: "12x4" takes 0x1204 and 0x12F4, but 0x1205 fails on
  // its last digit.
  constexpr AcceptedId table[] = {{0x1111, "12x4"}, {0x2222, "xxab"}, {0x3333, "xxxx"}};
  struct Case {
    std::uint16_t vid, pid;
    bool accepted;
  };
  const Case cases[] = {
      {0x1111, 0x1204, true},  {0x1111, 0x12F4, true},  {0x1111, 0x1205, false},
      {0x1111, 0x2204, false}, {0x1111, 0x0124, false},  // not shifted by a digit
      {0x2222, 0xFFAB, true},  {0x2222, 0x00AB, true},  {0x2222, 0x00BA, false},
      {0x3333, 0x0000, true},  {0x3333, 0xFFFF, true},  {0x4444, 0x1204, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vid << ":" << c.pid);
    EXPECT_EQ(IdsAccept(table, c.vid, c.pid), c.accepted);
  }
  // An empty table accepts nothing.
  EXPECT_FALSE(IdsAccept({}, 0x1111, 0x1204));
  // A line that is not four digits long matches nothing, rather than a shifted product.
  constexpr AcceptedId malformed[] = {{0x1111, "204"}, {0x1111, "x1204"}, {0x1111, ""}};
  // 0x0204 is what "204" would match if padded with a zero, and 0x1204 what "x1204" would match by
  // its last four characters.
  EXPECT_FALSE(IdsAccept(malformed, 0x1111, 0x0204));
  EXPECT_FALSE(IdsAccept(malformed, 0x1111, 0x1204));
}

TEST(AcceptedIds, WordsGroupEachVendorsProducts) {
  struct Case {
    const char* name;
    std::vector<AcceptedId> table;
    std::string words;
  };
  // Products of one vendor are joined by "or" and vendors by ", or"; "xxxx" leaves out the product
  // part, since it already covers the vendor's other lines.
  const Case cases[] = {
      {"empty", {}, ""},
      {"one product", {{0x19F5, "1009"}}, "vendor 19f5 and product 1009"},
      {"any product", {{0x19F5, "xxxx"}}, "vendor 19f5"},
      {"any product wins over the vendor's others",
       {{0x19F5, "1009"}, {0x19F5, "xxxx"}},
       "vendor 19f5"},
      {"a vendor's lines apart, kept in the order of its first line",
       {{0x10C4, "0007"}, {0x19F5, "xx03"}, {0x10C4, "1009"}},
       "vendor 10c4 and product 0007 or 1009, or vendor 19f5 and product xx03"},
      {"small vendor ids keep four digits", {{0x0001, "000a"}}, "vendor 0001 and product 000a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IdsInWords(c.table), c.words) << c.name;
  }
}

TEST(AcceptedIds, WellFormedTakesFourLowerCaseDigitsOrX) {
  const std::pair<std::string_view, bool> cases[] = {
      {"1009", true},  {"xx03", true}, {"abcd", true},   {"10C9", false},
      {"XX03", false}, {"100", false}, {"10090", false}, {"10g9", false},
  };
  for (const auto& [product, wellFormed] : cases) {
    // The well-formed line comes first, so a check that stopped at the first line would miss the
    // bad ones.
    const AcceptedId table[] = {{0x19F5, "1009"}, {0x19F5, product}};
    EXPECT_EQ(WellFormed(table), wellFormed) << product;
  }
}

}  // namespace
}  // namespace reader_link
