#include <windows.h>

#include <memory>

#include "diagnostics/gather.h"
#include "diagnostics/reader_keys.h"

namespace diagnostics {
namespace {

std::string Utf8(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

// Windows needs no access rule and keeps no USB descriptors where a program reads them
// cheaply: the node checks stop at what opening the device tells.
class WindowsProbe final : public SystemProbe {
 public:
  NodeDetails Describe(const std::string&) override { return {}; }
  RulesFacts Rules() override { return {false, std::nullopt}; }
  std::optional<std::string> UsbhidQuirks() override { return std::nullopt; }

  LayoutFacts KeyboardLayout() override {
    LayoutFacts facts;
    facts.source = LayoutSource::kWindows;
    facts.where = "the active keyboard layout";
    char name[KL_NAMELENGTH] = {};
    if (GetKeyboardLayoutNameA(name)) facts.name = name;
    const HKL layout = GetKeyboardLayout(0);
    for (const auto& key : kReaderKeys) {
      const auto scanCode = static_cast<UINT>(key.code);
      const UINT virtualKey = MapVirtualKeyExW(scanCode, MAPVK_VSC_TO_VK, layout);
      BYTE state[256] = {};
      if (key.shift) state[VK_SHIFT] = 0x80;
      wchar_t text[8] = {};
      // Flag 4: leave the keyboard state (a pending dead key) as it was.
      const int length = ToUnicodeEx(virtualKey, scanCode, state, text, 8, 4, layout);
      facts.keys.push_back({key.meant, Utf8(text, length)});
    }
    return facts;
  }
};

}  // namespace

std::unique_ptr<SystemProbe> MakeSystemProbe() {
  return std::make_unique<WindowsProbe>();
}

}  // namespace diagnostics
