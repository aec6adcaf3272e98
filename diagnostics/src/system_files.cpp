#include "diagnostics/system_files.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace diagnostics {
namespace {

std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The value of one shell assignment, quotes removed: XKBLAYOUT="fr" gives fr.
std::string Unquote(std::string value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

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

std::optional<XkbNames> ParseDefaultKeyboard(const std::string& text) {
  XkbNames names;
  bool layoutSeen = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos || line.rfind('#', 0) == 0) continue;
    std::string key = line.substr(0, equals);
    if (key.rfind("export ", 0) == 0) key = key.substr(7);
    const std::string value = Unquote(line.substr(equals + 1));
    if (key == "XKBMODEL") names.model = value;
    if (key == "XKBLAYOUT") {
      names.layout = value;
      layoutSeen = true;
    }
    if (key == "XKBVARIANT") names.variant = value;
    if (key == "XKBOPTIONS") names.options = value;
  }
  if (!layoutSeen || names.layout.empty()) return std::nullopt;
  return names;
}

std::string LayoutDisplayName(const XkbNames& names) {
  const std::string layout = names.layout.substr(0, names.layout.find(','));
  const std::string variant = names.variant.substr(0, names.variant.find(','));
  return variant.empty() ? layout : layout + "(" + variant + ")";
}

}  // namespace diagnostics
