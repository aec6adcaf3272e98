#include "key_watch/raw_input.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "key_watch/us_keyboard.h"

namespace key_watch {
namespace {

// Keys sent with the E0 prefix, by their scan code, and the Linux code the kernel gives them.
struct ExtendedKey {
  std::uint16_t makeCode;
  int code;
};
// clang-format off
constexpr std::array<ExtendedKey, 18> kExtendedKeys{{
    {0x1C, kCodeKeypadEnter}, {0x1D, 97 /* right Control */}, {0x35, 98 /* keypad / */},
    {0x37, 99 /* Print Screen */}, {0x38, 100 /* right Alt */}, {0x47, 102 /* Home */},
    {0x48, 103 /* Up */}, {0x49, 104 /* Page Up */}, {0x4B, 105 /* Left */},
    {0x4D, 106 /* Right */}, {0x4F, 107 /* End */}, {0x50, 108 /* Down */},
    {0x51, 109 /* Page Down */}, {0x52, 110 /* Insert */}, {0x53, 111 /* Delete */},
    {0x5B, 125 /* left logo */}, {0x5C, 126 /* right logo */}, {0x5D, 127 /* Menu */},
}};
// clang-format on

// Without the prefix, scan codes 1 (Escape) to 88 (F12) are the Linux codes themselves.
constexpr std::uint16_t kLastPlainScanCode = 88;
// What the keyboard driver reports for a key it lost in an overrun.
constexpr std::uint16_t kOverrunMakeCode = 0xFF;

// Virtual keys that are not their character's code.
constexpr std::uint16_t kVkTab = 0x09;
constexpr std::uint16_t kVkReturn = 0x0D;
constexpr std::uint16_t kVkShift = 0x10;
constexpr std::uint16_t kVkSpace = 0x20;
constexpr std::uint16_t kVkLeftShift = 0xA0;
constexpr std::uint16_t kVkRightShift = 0xA1;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperText(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  return upper;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// "VID_19F5" with prefix "VID_": the four hex digits after it.
std::optional<std::uint16_t> IdField(std::string_view field, std::string_view prefix) {
  if (field.size() != prefix.size() + 4 || field.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  std::uint16_t value = 0;
  const char* first = field.data() + prefix.size();
  const char* last = field.data() + field.size();
  const auto [end, error] = std::from_chars(first, last, value, 16);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

int CodeForScanCode(std::uint16_t makeCode, bool e0) {
  if (!e0) return makeCode >= 1 && makeCode <= kLastPlainScanCode ? makeCode : 0;
  // E0 2A and E0 36 are the Shift a keyboard adds around some extended keys: no key at all.
  for (const auto& key : kExtendedKeys) {
    if (key.makeCode == makeCode) return key.code;
  }
  return 0;
}

int CodeForVirtualKey(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case kVkTab:
      return kCodeTab;
    case kVkReturn:
      return kCodeEnter;
    case kVkSpace:
      return kCodeSpace;
    case kVkShift:
    case kVkLeftShift:
      return ModifierCode(1);
    case kVkRightShift:
      return ModifierCode(5);
    default:
      break;
  }
  // Digits and letters are their upper-case characters' codes.
  const bool digit = virtualKey >= '0' && virtualKey <= '9';
  const bool letter = virtualKey >= 'A' && virtualKey <= 'Z';
  if (!digit && !letter) return 0;
  const char c = letter ? static_cast<char>(virtualKey - 'A' + 'a') : static_cast<char>(virtualKey);
  const auto key = UsKeyForChar(c);
  return key ? key->code : 0;
}

std::optional<InterfacePath> ParseInterfacePath(std::string_view path) {
  const std::string upper = UpperText(path);
  std::string_view rest = upper;
  for (const std::string_view prefix : {"\\\\?\\", "\\??\\"}) {
    if (rest.substr(0, prefix.size()) == prefix) rest.remove_prefix(prefix.size());
  }
  const auto parts = Split(rest, '#');
  if (parts.size() < 3) return std::nullopt;
  InterfacePath parsed;
  std::optional<std::uint16_t> vendor;
  std::optional<std::uint16_t> product;
  std::string hardware;
  for (const auto field : Split(parts[1], '&')) {
    if (!vendor) vendor = IdField(field, "VID_");
    if (!product) product = IdField(field, "PID_");
    if (field.substr(0, 3) == "COL") continue;  // the collection, not the interface
    if (!hardware.empty()) hardware += '&';
    hardware += field;
  }
  if (!vendor || !product) return std::nullopt;
  parsed.vendorId = *vendor;
  parsed.productId = *product;
  // The instance part's last number is the collection's index.
  const std::string_view instance = parts[2];
  const auto index = instance.rfind('&');
  parsed.device =
      std::string(parts[0]) + "#" + hardware + "#" +
      std::string(index == std::string_view::npos ? instance : instance.substr(0, index));
  return parsed;
}

std::vector<std::string> ReaderKeyboardPaths(const reader_link::ReaderEntry& reader,
                                             const std::vector<KeyboardDevice>& keyboards) {
  std::vector<std::string> paths;
  std::set<std::string> devices;
  for (const auto& keyboard : keyboards) {
    const auto parsed = ParseInterfacePath(keyboard.path);
    if (!parsed || parsed->vendorId != reader.vendorId || parsed->productId != reader.productId) {
      continue;
    }
    if (!reader.location.empty() && keyboard.location != reader.location) continue;
    paths.push_back(keyboard.path);
    devices.insert(parsed->device);
  }
  // Without a location only the ids tell, and then only one device may have them.
  if (reader.location.empty() && devices.size() > 1) paths.clear();
  return paths;
}

RawKeyFeed::RawKeyFeed(std::vector<std::string> readerPaths) {
  for (const auto& path : readerPaths) readerPaths_.push_back(UpperText(path));
}

bool RawKeyFeed::IsReaders(std::string_view path) const {
  // Windows spells the same path in different cases in different places.
  const std::string upper = UpperText(path);
  return std::find(readerPaths_.begin(), readerPaths_.end(), upper) != readerPaths_.end();
}

std::optional<KeyEvent> RawKeyFeed::Take(std::string_view path, const RawKey& key, Micros time) {
  if (!IsReaders(path)) return std::nullopt;
  // E1 comes only with Pause, which types nothing; an overrun's record names no key.
  if ((key.flags & kRawKeyE1) != 0 || key.makeCode == kOverrunMakeCode) return std::nullopt;
  const int code = key.makeCode != 0 ? CodeForScanCode(key.makeCode, (key.flags & kRawKeyE0) != 0)
                                     : CodeForVirtualKey(key.virtualKey);
  if (code == 0) return std::nullopt;
  KeyEvent event;
  event.code = code;
  event.time = time;
  if ((key.flags & kRawKeyBreak) != 0) {
    down_.erase(code);
    event.action = KeyAction::kRelease;
  } else {
    // Windows repeats the make while a key is held; the input layer on Linux calls it repeat.
    event.action = down_.insert(code).second ? KeyAction::kPress : KeyAction::kRepeat;
  }
  return event;
}

}  // namespace key_watch
