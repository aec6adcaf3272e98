/*
 * Feeds the system file readers with folders under TEST_DATA_DIR, literal strings and in-memory
 * streams, so no result depends on the machine's own settings. Keyboard text goes through
 * ParseDefaultKeyboard or, with a byte bound and a description of the source, ConsoleLayout. The
 * XkbNames that come out may still hold comma lists; SplitLayouts turns them into single layouts
 * and LayoutDisplayName renders them for comparison.
 */
#include "diagnostics/system_files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace diagnostics {
namespace {

const std::filesystem::path kData = TEST_DATA_DIR;

TEST(DiagnosticsSysfs, InterruptOutEndpointOfAnInterfaceFolder) {
  struct Case {
    const char* folder;
    std::optional<bool> interruptOut;
  };
  // The result has three states: false means endpoints were found but none is interrupt OUT, while
  // nullopt means there was no endpoint to judge by, whether the folder is bare or absent.
  const Case cases[] = {
      {"iface_with_out", true},
      {"iface_in_only", false},
      {"iface_bulk_out", false},  // only an interrupt OUT endpoint takes the reports
      {"iface_no_endpoints", std::nullopt},
      {"no_such_interface", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InterfaceHasInterruptOut(kData / "sysfs" / c.folder), c.interruptOut) << c.folder;
  }
}

TEST(DiagnosticsSysfs, RulesFileInTheFirstFolderThatHoldsIt) {
  const auto etc = kData / "rules" / "etc";
  const auto lib = kData / "rules" / "lib";
  EXPECT_EQ(FindRulesFile({etc, lib}, "60-tavrix-brennor.rules"),
            (lib / "60-tavrix-brennor.rules").string());
  EXPECT_EQ(FindRulesFile({etc}, "60-tavrix-brennor.rules"), std::nullopt);
  // A search folder that does not exist is passed over and must not end the search before lib is
  // tried.
  EXPECT_EQ(FindRulesFile({kData / "missing", lib}, "60-tavrix-brennor.rules").has_value(), true);
}

TEST(DiagnosticsLayoutNames, DisplayPropertyAndConsoleFile) {
  // The explicit length keeps the embedded NULs, which separate the fields; without it the string
  // would end after "evdev". The five fields with their terminators take 6 + 6 + 6 + 5 + 21 = 44
  // bytes.
  const std::string property("evdev\0pc105\0fr,us\0oss,\0grp:alt_shift_toggle\0", 44);
  const XkbNames names = ParseXkbRulesNames(property);
  EXPECT_EQ(names.rules, "evdev");
  EXPECT_EQ(names.model, "pc105");
  EXPECT_EQ(names.layout, "fr,us");
  EXPECT_EQ(names.options, "grp:alt_shift_toggle");
  // Only the first layout is shown, with the variant at the same position: "fr,us" and "oss," pair
  // as fr with oss and us with nothing.
  EXPECT_EQ(LayoutDisplayName(names), "fr(oss)");
  EXPECT_EQ(ParseXkbRulesNames(std::string("evdev\0", 6)).layout, "");

  const auto console = ParseDefaultKeyboard(
      "# KEYBOARD CONFIGURATION FILE\n"
      "XKBMODEL=\"pc105\"\n"
      "XKBLAYOUT=\"de\"\n"
      "XKBVARIANT='nodeadkeys'\n"
      "XKBOPTIONS=\"\"\r\n"
      "BACKSPACE=\"guess\"\n");
  ASSERT_TRUE(console.has_value());
  EXPECT_EQ(LayoutDisplayName(*console), "de(nodeadkeys)");
  EXPECT_EQ(console->model, "pc105");
  EXPECT_EQ(console->options, "");
  EXPECT_FALSE(ParseDefaultKeyboard("XKBMODEL=pc105\n").has_value());
  EXPECT_FALSE(ParseDefaultKeyboard("XKBLAYOUT=\"\"\n").has_value());
}

// The file is a shell file: its layout is what the shell would set, comments, blanks and
// quotes taken as the shell takes them; an empty entry of a list names no layout.
TEST(DiagnosticsLayoutNames, ConsoleFileReadAsTheShellReadsIt) {
  struct Case {
    const char* text;
    std::vector<std::string> layouts;  // each as LayoutDisplayName shows it; empty: none
  };
  // Variants pair with layouts by position, counted before empty entries are dropped: ",intl"
  // gives fr none and us intl. An assignment counts only where the shell would make one, so an
  // argument of echo is ignored, and a later assignment replaces an earlier one.
  const Case cases[] = {
      {"XKBLAYOUT=\"fr\"  # French\n", {"fr"}},
      {"XKBLAYOUT=fr # French\n", {"fr"}},
      {"   XKBLAYOUT=\"de\"\n", {"de"}},
      {"\tXKBLAYOUT='de' XKBVARIANT=nodeadkeys\n", {"de(nodeadkeys)"}},
      {"export XKBLAYOUT=\"us\"\n", {"us"}},
      {"XKBLAYOUT=\"f\"r\n", {"fr"}},
      {"XKBLAYOUT=\"fr#x\"\n", {"fr#x"}},
      {"# XKBLAYOUT=\"fr\"\n", {}},
      {"XKBLAYOUT=fr\nXKBLAYOUT=de\n", {"de"}},
      {"XKBLAYOUT=\",fr\"\n", {"fr"}},
      {"XKBLAYOUT=\"fr,us\"\nXKBVARIANT=\",intl\"\n", {"fr", "us(intl)"}},
      {"XKBLAYOUT=\"de,,ru\"\nXKBVARIANT=\"nodeadkeys\"\n", {"de(nodeadkeys)", "ru"}},
      {"XKBLAYOUT=\",\"\n", {}},
      {"echo XKBLAYOUT=fr\n", {}},
      {"", {}},
      // A backslash-newline goes on with the next line, as the shell reads it.
      {"XKBLAYOUT=\"fr\" \\\nXKBVARIANT=oss\n", {"fr(oss)"}},
      {"XKBLAYOUT=\"fr\" \\\r\nXKBVARIANT=oss\r\n", {"fr(oss)"}},
      {"XKBLAYOUT=f\\\nr\n", {"fr"}},
      {"echo \\\nXKBLAYOUT=fr\n", {}},
      {"# a comment \\\nXKBLAYOUT=de\n", {"de"}},
      {"XKBLAYOUT=\"a,b,c,d,e,f\"\n", {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto names = ParseDefaultKeyboard(c.text);
    ASSERT_EQ(names.has_value(), !c.layouts.empty());
    if (!names) continue;
    std::vector<std::string> shown;
    for (const auto& one : SplitLayouts(*names)) shown.push_back(LayoutDisplayName(one));
    EXPECT_EQ(shown, c.layouts);
    // The unsplit names must show the first layout that is not empty, so ",fr" displays as "fr".
    // Calling front() is valid because the cases without layouts have already moved on.
    EXPECT_EQ(LayoutDisplayName(*names), c.layouts.front());
  }
}

// The keyboard file is read no further than its bound, however large, and the doctor says
// what it left unread.
TEST(DiagnosticsLayoutNames, TheKeyboardFileIsReadWithinBounds) {
  // The opening takes 13 bytes and each ",us" takes 3, so the 65536 bytes read hold fr plus (65536
  // - 13) / 3 = 21841 more, the 21842 layouts reported. The cut also loses the closing quote, and
  // the value must still be accepted.
  std::string manyLayouts = "XKBLAYOUT=\"fr";
  for (int i = 0; i < 3'000'000; ++i) manyLayouts += ",us";
  manyLayouts += "\"\n";
  const std::string padding(kMaxKeyboardFileBytes, '#');
  // The line "XKBLAYOUT=fr\n" is 13 bytes long: starting 13 before the bound it fits whole,
  // starting 11 before it is cut to "XKBLAYOUT=f" and yields "f". Empty entries do not count as
  // layouts, hence 6 and not 7 for "a,b,,c,d,e,f".
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> layouts;
    std::string where;
  } cases[] = {
      {"small", "XKBLAYOUT=\"fr,us\"\n", {"fr", "us"}, "kbd"},
      {"six layouts",
       "XKBLAYOUT=\"a,b,,c,d,e,f\"\n",
       {"a", "b", "c", "d"},
       "kbd (its first 4 of 6 layouts: a keyboard holds at most 4)"},
      {"3 million layouts",
       manyLayouts,
       {"fr", "us", "us", "us"},
       "kbd (only its first 65536 bytes read) (its first 4 of 21842 layouts: a keyboard holds "
       "at most 4)"},
      {"the layout just within the bound",
       std::string(kMaxKeyboardFileBytes - 13, '\n') + "XKBLAYOUT=fr\n",
       {"fr"},
       "kbd"},
      {"the layout just past the bound",
       std::string(kMaxKeyboardFileBytes - 11, '\n') + "XKBLAYOUT=fr\n",
       {"f"},
       "kbd (only its first 65536 bytes read)"},
      {"a layout after the bound",
       padding + "\nXKBLAYOUT=fr\n",
       {},
       "kbd names no layout (only its first 65536 bytes read)"},
      {"empty", "", {}, "kbd is empty"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    const auto found = ConsoleLayout(in, "kbd");
    EXPECT_EQ(found.where, c.where) << c.name;
    std::vector<std::string> shown;
    if (found.names) {
      for (const auto& one : SplitLayouts(*found.names)) shown.push_back(LayoutDisplayName(one));
    }
    EXPECT_EQ(shown, c.layouts) << c.name;
    // The source must agree with the names: a file that yields no layout reports kNone, even
    // though it was read.
    EXPECT_EQ(found.source, c.layouts.empty() ? LayoutSource::kNone : LayoutSource::kConsole)
        << c.name;
  }
}

}  // namespace
}  // namespace diagnostics
