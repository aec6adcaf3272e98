#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/checks.h"

// Reading the files the Linux checks rely on, each from a path the caller gives, so the tests
// read a small fake tree instead of the machine's.
namespace diagnostics {

// Whether a USB interface's sysfs folder (with its ep_XX folders) has an interrupt OUT endpoint.
std::optional<bool> InterfaceHasInterruptOut(const std::filesystem::path& interfaceDir);

// The first of `dirs` that holds the rules file `name`.
std::optional<std::string> FindRulesFile(const std::vector<std::filesystem::path>& dirs,
                                         const std::string& name);

// The folders udev reads rules from, in its order.
std::vector<std::filesystem::path> UdevRulesDirs();

// XKB rules names: rules, model, layout, variant, options.
struct XkbNames {
  std::string rules, model, layout, variant, options;
};

// The root window property _XKB_RULES_NAMES: the five names, each ending in a zero byte.
XkbNames ParseXkbRulesNames(const std::string& property);

// /etc/default/keyboard (XKBMODEL, XKBLAYOUT, XKBVARIANT, XKBOPTIONS), read as the shell
// reads it: blanks, quotes, comments and a backslash-newline (the line goes on) as the shell
// takes them. Nullopt when it names no layout.
std::optional<XkbNames> ParseDefaultKeyboard(const std::string& text);

// One set of names per layout of the list (XKBLAYOUT="fr,us"), each with its own variant,
// the first kMaxLayouts of them; empty entries name no layout and are left out.
std::vector<XkbNames> SplitLayouts(const XkbNames& names);

// "fr", "de(nodeadkeys)": the first layout of a list, the one a session starts with.
std::string LayoutDisplayName(const XkbNames& names);

// What each key the reader types produces under a layout, through the keyboard library; the
// error text when the layout cannot be compiled.
LayoutFacts KeysUnderXkbLayout(const XkbNames& names);

// The desktop's layout: the X display's, otherwise the console's file; where it was found, or
// where it was looked for when it was not.
struct SystemLayout {
  LayoutSource source = LayoutSource::kNone;
  std::string where;
  std::optional<XkbNames> names;
};
SystemLayout FindSystemLayout();

// Bounds on the console's keyboard file: a real one is a few hundred bytes, and a keyboard
// holds at most four layouts (SplitLayouts keeps the first four). The fuzz build lowers the
// byte bound to where its inputs reach it.
#ifdef TB_FUZZ_LIMITS
inline constexpr std::size_t kMaxKeyboardFileBytes = 1024;
#else
inline constexpr std::size_t kMaxKeyboardFileBytes = 64 * 1024;
#endif
inline constexpr std::size_t kMaxLayouts = 4;

// The console's layout from the keyboard file `path` open in `in`, read no further than
// kMaxKeyboardFileBytes. `where` names the file and says so when the bound or the count of
// layouts left part of it unread; when no layout is found it says why.
SystemLayout ConsoleLayout(std::istream& in, const std::string& path);

}  // namespace diagnostics
