/*
 * Compiles real keyboard layouts through KeysUnderXkbLayout and passes the resulting keys to
 * CheckLayout, which warns when a key the reader sends would type another character.
 */
#include <gtest/gtest.h>

#include "diagnostics/checks.h"
#include "diagnostics/system_files.h"

namespace diagnostics {
namespace {

TEST(DiagnosticsXkb, ReaderKeysUnderUsFrenchAndGermanLayouts) {
  struct Case {
    const char* layout;
    const char* variant;
    Status status;
    const char* found;
  };
  const Case cases[] = {
      {"us", "", Status::kOk, "\"us\" (X display :0): digits, A-F, a-f, Enter, Tab and Space"},
      {"fr", "", Status::kWarn,
       "\"fr\" (X display :0): the reader's key strokes type other characters: 1234567890 type "
       "as &\xc3\xa9\"'(-\xc3\xa8_\xc3\xa7\xc3\xa0; A types as Q; a types as q"},
      // Y and Z swap there, but the reader types neither.
      {"de", "", Status::kOk, "type as the reader means them"},
      {"us", "dvorak", Status::kWarn, "\"us(dvorak)\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    LayoutFacts layout = KeysUnderXkbLayout({"evdev", "pc105", c.layout, c.variant, ""});
    // KeysUnderXkbLayout is given just the layout names, so the test fills in where they came
    // from; CheckLayout repeats that place in its finding.
    layout.source = LayoutSource::kX11;
    layout.where = "X display :0";
    ASSERT_EQ(layout.error, "");
    // Ten digits, A-F, a-f, Enter, Tab and Space make 10 + 6 + 6 + 3 = 25 keys.
    ASSERT_EQ(layout.keys.size(), 25u);
    const Check check = CheckLayout(layout);
    EXPECT_EQ(check.status, c.status);
    EXPECT_NE(check.found.find(c.found), std::string::npos) << check.found;
  }
}

TEST(DiagnosticsXkb, UnknownLayoutSaysSo) {
  // A layout that cannot be loaded yields an error and no keys, not a partial list.
  const LayoutFacts layout = KeysUnderXkbLayout({"evdev", "pc105", "no-such-layout", "", ""});
  EXPECT_EQ(layout.error, "the keyboard library does not know this layout");
  EXPECT_TRUE(layout.keys.empty());
}

}  // namespace
}  // namespace diagnostics
