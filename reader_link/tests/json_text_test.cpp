/*
 * Checks that JSON output is plain to read on a terminal and still loses nothing. Strings are
 * tested first, then whole values, whose layout has to match the library's own dump.
 */
#include "reader_link/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

namespace reader_link {
namespace {

// What text output escapes, JSON escapes too; bytes that are not UTF-8 keep their value.
TEST(JsonText, StringsEscapeWhatTextEscapesAndKeepEveryByte) {
  const struct {
    const char* name;
    std::string text;
    std::string json;
  } cases[] = {
      {"plain UTF-8 stays", "Reader é 読", "\"Reader é 読\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"C0 controls", std::string("\t\n\r\x1b\x00", 5), "\"\\t\\n\\r\\u001b\\u0000\""},
      {"DEL", "\x7f", "\"\\u007f\""},
      {"C1 control CSI", "\xc2\x9b", "\"\\u009b\""},
      {"C1 bounds", "\xc2\x80\xc2\x9f\xc2\xa0", "\"\\u0080\\u009f\xc2\xa0\""},
      {"right-to-left override",
       "a\xe2\x80\xae"
       "b",
       "\"a\\u202eb\""},
      {"isolates and marks", "\xe2\x81\xa6\xe2\x80\x8f", "\"\\u2066\\u200f\""},
      {"line separator", "\xe2\x80\xa8", "\"\\u2028\""},
      {"a byte that is not UTF-8", "\xe9", "\"\\udce9\""},
      {"a cut sequence", "\xe2\x80", "\"\\udce2\\udc80\""},
      {"an overlong form", "\xc0\xaf", "\"\\udcc0\\udcaf\""},
      {"an encoded surrogate", "\xed\xb3\xa9", "\"\\udced\\udcb3\\udca9\""},
      {"the replacement character itself", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.name;
}

TEST(JsonText, DifferentValuesNeverPrintAlike) {
  // Values a replacing printer would have merged, and text that spells an escape.
  const std::string values[] = {"\xe9",     "\xef\xbf\xbd", "\xea",    "\\udce9", "\\u00e9",
                                "\xc3\xa9", "\xc2\x9b",     "\\u009b", "\x1b[",   "\\x1b["};
  std::set<std::string> printed;
  for (const auto& v : values) EXPECT_TRUE(printed.insert(JsonString(v)).second) << v;
  // Whatever is valid UTF-8 reads back as it was.
  for (const auto& v : {std::string("\xc2\x9b\xe2\x80\xae\t\"\\"), std::string("plain")}) {
    EXPECT_EQ(nlohmann::json::parse(JsonString(v)).get<std::string>(), v);
  }
}

TEST(JsonText, ValuesAreLaidOutAsTheLibraryLaysThemOut) {
  const auto value = nlohmann::ordered_json::parse(
      R"({"card":1,"ok":true,"none":null,"ms":4.0,"list":[],"empty":{},)"
      R"("rows":[{"name":"A","n":[1,2]},{"name":"B"}]})");
  // An indent of -1 is the library's compact form on one line.
  for (const int indent : {-1, 2, 4}) {
    EXPECT_EQ(DumpJson(value, indent), value.dump(indent)) << indent;
  }
  nlohmann::ordered_json odd;
  odd["name\xe9"] = std::string("x\xc2\x9by");
  // Keys go through the same escaping as values.
  EXPECT_EQ(DumpJson(odd), "{\"name\\udce9\":\"x\\u009by\"}");
}

}  // namespace
}  // namespace reader_link
