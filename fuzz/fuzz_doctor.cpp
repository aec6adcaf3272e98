// The doctor's parsers of outside text and its report formatters over arbitrary bytes: the
// keyboard file (its byte bound is lowered in the fuzz build so inputs reach it), the X server's
// layout names, the usbhid quirks parameter, an interface's endpoint folders, and the text and JSON
// reports of checks whose names, paths, locations and layouts come from the input.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "diagnostics/checks.h"
#include "diagnostics/system_files.h"
#include "fuzz_support.h"
#include "reader_link/shown_text.h"

namespace {

using diagnostics::XkbNames;
using fuzz_support::Check;
using fuzz_support::FuzzInput;

void CheckLayouts(const XkbNames& names) {
  for (const auto& one : diagnostics::SplitLayouts(names)) {
    Check(!one.layout.empty() && one.layout.find(',') == std::string::npos);
    Check(one.variant.find(',') == std::string::npos);
    Check(!diagnostics::LayoutDisplayName(one).empty());
  }
}

// A line of text output holds no character a terminal acts on.
void CheckShownText(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    Check(c == '\n' || (byte >= 0x20 && byte != 0x7F));
  }
}

std::string Text(FuzzInput& in) {
  return in.Text(64);
}

// The keyboard file as the doctor reads it: cut at its byte bound, which `where` then names.
void KeyboardFile(const std::string& text) {
  std::istringstream in(text);
  const auto layout = diagnostics::ConsoleLayout(in, "keyboard");
  Check(layout.where.rfind("keyboard", 0) == 0);
  const bool cut = text.size() > diagnostics::kMaxKeyboardFileBytes;
  Check(cut == (layout.where.find(" bytes read)") != std::string::npos));
  Check(layout.names.has_value() == (layout.source == diagnostics::LayoutSource::kConsole));
  if (layout.names) {
    Check(!diagnostics::SplitLayouts(*layout.names).empty());
    CheckLayouts(*layout.names);
  }
}

// A scratch folder made once per run and removed when the run ends.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    std::string made = (std::filesystem::temp_directory_path() / "fuzz_doctor_XXXXXX").string();
    Check(::mkdtemp(made.data()) != nullptr);
    path = made;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// An interface folder with up to four endpoint folders, each with a direction and a type.
void EndpointFolders(FuzzInput& in) {
  static const ScratchFolder scratch;
  const std::filesystem::path& root = scratch.path;
  std::filesystem::remove_all(root / "iface");
  std::filesystem::create_directories(root / "iface");
  const int count = in.Byte() % 5;
  bool interruptOut = false;
  for (int i = 0; i < count; ++i) {
    const auto folder = root / "iface" / ("ep_0" + std::to_string(i));
    std::filesystem::create_directories(folder);
    const std::string direction = Text(in);
    const std::string type = Text(in);
    std::ofstream(folder / "direction") << direction;
    std::ofstream(folder / "type") << type;
    const auto firstLine = [](const std::string& s) { return s.substr(0, s.find('\n')); };
    interruptOut =
        interruptOut || (firstLine(direction) == "out" && firstLine(type) == "Interrupt");
  }
  const auto found = diagnostics::InterfaceHasInterruptOut(root / "iface");
  Check(found.has_value() == (count > 0));
  if (found) Check(*found == interruptOut);
}

void Reports(FuzzInput& in) {
  diagnostics::SystemFacts facts;
  facts.acceptedIds = Text(in);
  facts.rules.platformUsesRules = in.Bit();
  if (in.Bit()) facts.rules.file = Text(in);
  for (int n = in.Byte() % 4; n > 0; --n) {
    diagnostics::HidNodeFacts node;
    node.path = Text(in);
    node.vendorId = in.Word();
    node.productId = in.Word();
    node.name = in.Bit() ? std::string("HID ISP") : Text(in);
    node.accepted = in.Bit();
    constexpr reader_link::FailureKind kOpenings[] = {
        reader_link::FailureKind::kNone, reader_link::FailureKind::kAccessDenied,
        reader_link::FailureKind::kNoReader, reader_link::FailureKind::kCannotOpen};
    node.open = kOpenings[in.Byte() % 4];
    node.location = Text(in);
    if (in.Bit()) node.interruptOut = in.Bit();
    if (in.Bit()) node.updaterLists = in.Bit();
    facts.hidNodes.push_back(node);
  }
  if (in.Bit()) facts.usbhidQuirks = Text(in);
  if (in.Bit()) {
    diagnostics::PcscFacts pcsc;
    pcsc.reachable = in.Bit();
    for (int n = in.Byte() % 3; n > 0; --n) pcsc.readers.push_back(Text(in));
    facts.pcsc = pcsc;
  }
  if (in.Bit()) {
    diagnostics::LayoutFacts layout;
    layout.source = static_cast<diagnostics::LayoutSource>(in.Byte() % 4);
    layout.where = Text(in);
    layout.name = Text(in);
    if (in.Bit()) layout.error = Text(in);
    for (int n = in.Byte() % 4; n > 0; --n)
      layout.keys.push_back({static_cast<char>(in.Byte()), Text(in)});
    if (in.Bit()) layout.more.push_back(layout);
    facts.layout = layout;
  }
  const auto checks = diagnostics::RunChecks(facts);
  Check(!checks.empty());
  const std::string text = diagnostics::FormatText(checks);
  CheckShownText(text);
  std::size_t lines = 0;
  for (const auto& check : checks) lines += check.fix.empty() ? 1 : 2;
  Check(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) == lines);
  // A byte that is not UTF-8 is written as a lone low surrogate (\udcXX), lossless but refused
  // by strict parsers: read it as the Latin-1 character of the same number to check the rest.
  std::string jsonText = diagnostics::FormatJson(checks);
  for (auto at = jsonText.find("\\udc"); at != std::string::npos;
       at = jsonText.find("\\udc", at + 1)) {
    jsonText.replace(at + 2, 2, "00");
  }
  const auto json = nlohmann::json::parse(jsonText);
  Check(json.is_array() && json.size() == checks.size());
  Check(diagnostics::ExitCode(checks) == 0 || diagnostics::ExitCode(checks) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  switch (in.Byte() % 5) {
    case 0: {
      const auto rest = in.Rest();
      KeyboardFile(std::string(rest.begin(), rest.end()));
      break;
    }
    case 1: {
      const auto rest = in.Rest();
      CheckLayouts(diagnostics::ParseXkbRulesNames(std::string(rest.begin(), rest.end())));
      break;
    }
    case 2: {
      const std::uint16_t vendor = in.Word();
      const std::uint16_t product = in.Word();
      const auto rest = in.Rest();
      diagnostics::SetReportQuirkInForce(std::string(rest.begin(), rest.end()), vendor, product);
      break;
    }
    case 3:
      EndpointFolders(in);
      break;
    default: {
      Reports(in);
      const auto rest = in.Rest();
      const std::string shown = reader_link::EscapeForTerminal(
          std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
      CheckShownText(shown);
      Check(shown.find('\n') == std::string::npos);
      Check(reader_link::CutForLine(shown).size() <= 200 + 32);
      break;
    }
  }
  return 0;
}
