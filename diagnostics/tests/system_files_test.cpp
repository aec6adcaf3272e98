#include "diagnostics/system_files.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(FindRulesFile({kData / "missing", lib}, "60-tavrix-brennor.rules").has_value(), true);
}

TEST(DiagnosticsLayoutNames, DisplayPropertyAndConsoleFile) {
  const std::string property("evdev\0pc105\0fr,us\0oss,\0grp:alt_shift_toggle\0", 44);
  const XkbNames names = ParseXkbRulesNames(property);
  EXPECT_EQ(names.rules, "evdev");
  EXPECT_EQ(names.model, "pc105");
  EXPECT_EQ(names.layout, "fr,us");
  EXPECT_EQ(names.options, "grp:alt_shift_toggle");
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto names = ParseDefaultKeyboard(c.text);
    ASSERT_EQ(names.has_value(), !c.layouts.empty());
    if (!names) continue;
    std::vector<std::string> shown;
    for (const auto& one : SplitLayouts(*names)) shown.push_back(LayoutDisplayName(one));
    EXPECT_EQ(shown, c.layouts);
    EXPECT_EQ(LayoutDisplayName(*names), c.layouts.front());
  }
}

}  // namespace
}  // namespace diagnostics
