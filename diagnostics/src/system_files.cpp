/*
 * Reads what the system's files say about USB endpoints, udev rules and keyboard layouts, and
 * turns it into values the checks can judge. For the console keyboard, ConsoleLayout reads a
 * bounded piece of the file, ParseDefaultKeyboard joins continued lines and splits them into shell
 * words, and SplitLayouts breaks the comma lists into single layouts. Nothing is run or expanded:
 * the shell syntax is only read. Missing or unreadable input comes back as an empty value or a
 * reason, not as an exception of its own.
 */
#include "diagnostics/system_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace diagnostics {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty first line, so callers
// compare with the value they want.
std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The words of one line of a shell file as the shell reads them: blanks separate words,
// quotes and backslashes are taken away, a # at the start of a word ends the line. A ; is
// taken as a blank. Expansions ($NAME) are kept as they are written.
std::vector<std::string> ShellWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from the text of the word so that a quoted empty string still counts as a word.
  bool inWord = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == ';') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    // Inside a word a # is an ordinary character: a#b stays one word.
    if (c == '#' && !inWord) break;
    inWord = true;
    if (c == '\\') {
      if (i + 1 < line.size()) word.push_back(line[++i]);
    } else if (c == '\'') {
      const std::size_t end = line.find('\'', i + 1);
      // A single quote left open takes the rest of the line; setting i to the line's size then
      // ends the loop.
      const std::size_t stop = end == std::string_view::npos ? line.size() : end;
      word.append(line.substr(i + 1, stop - i - 1));
      i = stop;
    } else if (c == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // Inside double quotes a backslash quotes only these.
        if (line[i] == '\\' && i + 1 < line.size() &&
            std::string_view("$`\"\\").find(line[i + 1]) != std::string_view::npos) {
          ++i;
        }
        word.push_back(line[i]);
      }
    } else {
      word.push_back(c);
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

bool IsShellName(std::string_view name) {
  // A name may not be empty or start with a digit, so 1A=x is not an assignment.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// The n-th entry of a comma-separated list; empty past its end.
std::string Entry(const std::string& list, std::size_t n) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    start = list.find(',', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  // For the last entry find gives npos, and substr cuts the oversized length at the end of the
  // string. Entry("us,fr", 1) starts at 3 and returns "fr".
  return list.substr(start, list.find(',', start) - start);
}

}  // namespace

// Gives three answers: true for an interrupt OUT endpoint, false when there are endpoints but none
// is that, and no value when the folder cannot be read or holds no ep_ entries.
std::optional<bool> InterfaceHasInterruptOut(const std::filesystem::path& interfaceDir) {
  std::error_code error;
  std::filesystem::directory_iterator it(interfaceDir, error);
  if (error) return std::nullopt;
  bool any = false;
  for (const auto& entry : it) {
    if (entry.path().filename().string().rfind("ep_", 0) != 0) continue;
    any = true;
    if (FirstLine(entry.path() / "direction") == "out" &&
        FirstLine(entry.path() / "type") == "Interrupt") {
      return true;
    }
  }
  // An interface folder without endpoint folders is not one we can judge.
  if (!any) return std::nullopt;
  return false;
}

// The first directory that holds the file wins, so the order of dirs decides. A directory that is
// missing or cannot be looked into is passed over.
std::optional<std::string> FindRulesFile(const std::vector<std::filesystem::path>& dirs,
                                         const std::string& name) {
  for (const auto& dir : dirs) {
    std::error_code error;
    const auto file = dir / name;
    if (std::filesystem::is_regular_file(file, error)) return file.string();
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> UdevRulesDirs() {
  return {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
          "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
}

// The property is up to five strings separated by NUL, in the order of the fields array.
// "evdev\0pc105\0us,fr" fills rules, model and layout and leaves variant and options empty.
XkbNames ParseXkbRulesNames(const std::string& property) {
  XkbNames names;
  std::string* fields[] = {&names.rules, &names.model, &names.layout, &names.variant,
                           &names.options};
  std::size_t start = 0;
  for (auto* field : fields) {
    if (start >= property.size()) break;
    const auto end = property.find('\0', start);
    *field = property.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

namespace {

// The text with every backslash-newline outside single quotes and comments taken out, as the
// shell joins the lines.
std::string JoinContinuedLines(const std::string& text) {
  std::string joined;
  joined.reserve(text.size());
  // Both states run across lines: a comment ends at its newline, so a backslash before that
  // newline does not join, and a single-quoted stretch ends only at the next single quote.
  bool single = false;
  bool comment = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (comment) {
      comment = c != '\n';
    } else if (single) {
      single = c != '\'';
    } else if (c == '\'') {
      single = true;
    } else if (c == '#' &&
               (joined.empty() || std::isspace(static_cast<unsigned char>(joined.back())))) {
      comment = true;
    } else if (c == '\\') {
      const bool crlf = i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n';
      if (i + 1 < text.size() && (text[i + 1] == '\n' || crlf)) {
        i += crlf ? 2 : 1;
        continue;
      }
      // An escaped character, the backslash kept for the words that follow.
      joined += c;
      // Copied together with its backslash, so that an escaped quote or # does not start a quoted
      // stretch or a comment here.
      if (i + 1 < text.size()) joined += text[++i];
      continue;
    }
    joined += c;
  }
  return joined;
}

}  // namespace

// A later assignment replaces an earlier one, as in the shell. The result has no value when no
// layout is named, even if a model or options were.
std::optional<XkbNames> ParseDefaultKeyboard(const std::string& text) {
  XkbNames names;
  std::istringstream lines(JoinContinuedLines(text));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto words = ShellWords(line);
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i == 0 && words[i] == "export") continue;
      const auto equals = words[i].find('=');
      // The first word that is no assignment starts a command: nothing after it sets a name.
      if (equals == std::string::npos ||
          !IsShellName(std::string_view(words[i]).substr(0, equals))) {
        break;
      }
      const std::string key = words[i].substr(0, equals);
      const std::string value = words[i].substr(equals + 1);
      if (key == "XKBMODEL") names.model = value;
      if (key == "XKBLAYOUT") names.layout = value;
      if (key == "XKBVARIANT") names.variant = value;
      if (key == "XKBOPTIONS") names.options = value;
    }
  }
  // Catches a layout that is only commas as well as one that is missing.
  if (SplitLayouts(names).empty()) return std::nullopt;
  return names;
}

// Layout and variant are paired by position, also across empty entries: layout "us,,fr" with
// variant ",,bepo" gives us without a variant and fr with bepo. Model, rules and options are
// copied to each. At most kMaxLayouts are returned, and skipped entries do not use up that limit.
std::vector<XkbNames> SplitLayouts(const XkbNames& names) {
  std::vector<XkbNames> layouts;
  const std::size_t count =
      static_cast<std::size_t>(std::count(names.layout.begin(), names.layout.end(), ',')) + 1;
  for (std::size_t i = 0; i < count && layouts.size() < kMaxLayouts; ++i) {
    XkbNames one = names;
    one.layout = Entry(names.layout, i);
    // An empty entry names no layout (",fr" is one layout, fr).
    if (one.layout.empty()) continue;
    one.variant = Entry(names.variant, i);
    layouts.push_back(std::move(one));
  }
  return layouts;
}

// Names the first layout only, as "fr" or, with a variant, "fr(bepo)".
std::string LayoutDisplayName(const XkbNames& names) {
  const auto layouts = SplitLayouts(names);
  if (layouts.empty()) return {};
  const std::string& layout = layouts.front().layout;
  const std::string& variant = layouts.front().variant;
  return variant.empty() ? layout : layout + "(" + variant + ")";
}

SystemLayout ConsoleLayout(std::istream& in, const std::string& path) {
  // One byte more than the limit is asked for, so that a file of exactly the limit can be told
  // from a longer one.
  std::string text(kMaxKeyboardFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short file leaves the rest of the buffer as NULs, which must go before the text is parsed.
  text.resize(static_cast<std::size_t>(in.gcount()));
  const bool cut = text.size() > kMaxKeyboardFileBytes;
  if (cut) text.resize(kMaxKeyboardFileBytes);
  const std::string bound =
      cut ? " (only its first " + std::to_string(kMaxKeyboardFileBytes) + " bytes read)" : "";
  auto names = ParseDefaultKeyboard(text);
  if (!names) {
    return {LayoutSource::kNone, path + (text.empty() ? " is empty" : " names no layout") + bound,
            std::nullopt};
  }
  // Counted here because SplitLayouts stops at kMaxLayouts and cannot tell how many more there
  // were. In ",fr,us" the commas are at 0 and 3: the empty first entry is skipped, and named ends
  // at 2.
  std::size_t named = 0;
  for (std::size_t from = 0; from <= names->layout.size();) {
    const auto comma = std::min(names->layout.find(',', from), names->layout.size());
    if (comma > from) ++named;
    from = comma + 1;
  }
  std::string where = path + bound;
  if (named > kMaxLayouts) {
    where += " (its first " + std::to_string(kMaxLayouts) + " of " + std::to_string(named) +
             " layouts: a keyboard holds at most " + std::to_string(kMaxLayouts) + ")";
  }
  // The names keep the full layout list; the limit is applied where SplitLayouts is called.
  return {LayoutSource::kConsole, std::move(where), std::move(names)};
}

}  // namespace diagnostics
