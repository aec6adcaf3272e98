/*
 * Checks how layouts named in a comma-separated list are chosen and what they type for the
 * reader's keys. A test text is first turned into presses on a US keyboard, so the expected string
 * shows what those same physical keys give under the other layout. One bad name in a list refuses
 * the whole list, leaving an error and no layouts.
 */
#include "key_watch/layout_typing.h"

#include <gtest/gtest.h>

#include "key_watch/us_keyboard.h"

namespace key_watch {
namespace {

std::string TypedUnder(LayoutTyping& layout, const std::string& text) {
  std::vector<KeyPress> presses;
  for (const char c : text) {
    // Used without a check: the text may only hold characters that have a US key, which includes
    // \r.
    const auto key = UsKeyForChar(c);
    presses.push_back({key->code, key->shift, Micros(0)});
  }
  std::string typed;
  // Type answers with one string for a press; an empty one becomes ? so that it stays visible.
  for (const auto& t : layout.Type(presses)) typed += t.empty() ? "?" : t;
  return typed;
}

TEST(LayoutTyping, NamedLayoutsTypeTheReadersKeysTheirWay) {
  const struct {
    const char* name;
    std::string meant;
    std::string typed;
  } cases[] = {
      {"fr", "1234567890\r", "&é\"'(-è_çà\r"},
      {"fr", "AQaq", "QAqa"},
      {"us", "1234567890\rAFaf", "1234567890\rAFaf"},
      {"de", "Yz", "Zy"},
      {"de(nodeadkeys)", "`", "^"},
      {"de", "`", "?"},  // a dead key types nothing by itself
  };
  for (const auto& c : cases) {
    auto choice = ChooseLayout(c.name);
    ASSERT_EQ(choice.typings.size(), 1u) << c.name << ": " << choice.error;
    EXPECT_EQ(choice.typings[0]->name(), c.name);
    EXPECT_EQ(TypedUnder(*choice.typings[0], c.meant), c.typed) << c.name << " " << c.meant;
  }
}

TEST(LayoutTyping, EachLayoutOfAListIsTakenInItsOrder) {
  const struct {
    const char* names;
    std::vector<std::string> layouts;
  } cases[] = {
      {"fr,us", {"fr", "us"}},
      {"us,de(nodeadkeys),fr", {"us", "de(nodeadkeys)", "fr"}},
  };
  for (const auto& c : cases) {
    const auto choice = ChooseLayout(c.names);
    std::vector<std::string> names;
    for (auto* layout : choice.Layouts()) names.push_back(layout->name());
    EXPECT_EQ(names, c.layouts) << c.names << ": " << choice.error;
  }
  // The temporary choice lives until the statement ends, long enough for the layout borrowed from
  // it.
  EXPECT_EQ(TypedUnder(*ChooseLayout("us,fr").typings[1], "1"), "&");
}

TEST(LayoutTyping, NamesThatAreNoLayoutAreRefused) {
  for (const char* name : {"nosuchlayout", "../../etc/passwd", "fr(", "(fr)", "fr)x", "fr,", ",fr",
                           "fr,,us", "fr,nosuchlayout", "fr,../x"}) {
    const auto choice = ChooseLayout(name);
    EXPECT_TRUE(choice.typings.empty()) << name;
    EXPECT_FALSE(choice.error.empty()) << name;
  }
}

}  // namespace
}  // namespace key_watch
