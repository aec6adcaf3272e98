#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "key_watch/key_events.h"
#include "key_watch/watch.h"
#include "reader_link/device_table.h"

// Windows' raw keyboard input as the watch takes it: which keyboards are the reader's, and the
// key events their records make. Plain data, so the rules are tested on every platform; the
// window that receives the records is in windows/.
namespace key_watch {

// A RAWKEYBOARD record's key fields: the scan code (set 1, without its E0 prefix), the flags
// (break, E0, E1) and the virtual key.
struct RawKey {
  std::uint16_t makeCode = 0;
  std::uint16_t flags = 0;
  std::uint16_t virtualKey = 0;
};
// The flags' bits, as Windows defines them.
inline constexpr std::uint16_t kRawKeyBreak = 0x01;
inline constexpr std::uint16_t kRawKeyE0 = 0x02;
inline constexpr std::uint16_t kRawKeyE1 = 0x04;

// The Linux input code of a key by its scan code (E0 prefixed or not); 0 for a code that is
// no key the decoding knows, such as the extra Shift that comes with some E0 keys.
int CodeForScanCode(std::uint16_t makeCode, bool e0);

// The code by the virtual key, for a record without a scan code; 0 when none.
int CodeForVirtualKey(std::uint16_t virtualKey);

// A keyboard interface's path, as far as matching needs it.
struct InterfacePath {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  // The USB device the interface belongs to, when only the path can tell: the hardware part
  // without its interface and collection suffixes, and the instance part without the
  // collection's index. Collections of one interface share it; other interfaces of the same
  // device have instance parts of their own.
  std::string device;
};
// Parses "\\?\HID#VID_19F5&PID_1009&MI_00&Col01#7&1a2b3c4d&0&0000#{guid}" (any case); nullopt
// for a path without a vendor and a product id.
std::optional<InterfacePath> ParseInterfacePath(std::string_view path);

// One of the system's keyboards: its interface path and where its USB device is plugged in,
// found the way the reader list finds a reader's location (empty when the system gives none).
struct KeyboardDevice {
  std::string path;
  std::string location;
};

// The keyboards that are the reader's: the reader's vendor and product id in the path, and
// the reader's location. For a reader listed without a location, the keyboards with its ids
// when they all belong to one device (several readers with the same ids: none is taken).
std::vector<std::string> ReaderKeyboardPaths(const reader_link::ReaderEntry& reader,
                                             const std::vector<KeyboardDevice>& keyboards);

// Turns the raw records of the reader's keyboards into key events: records of other keyboards
// are dropped; a make of a key that is already down is auto-repeat.
class RawKeyFeed {
 public:
  explicit RawKeyFeed(std::vector<std::string> readerPaths);
  bool IsReaders(std::string_view path) const;
  std::optional<KeyEvent> Take(std::string_view path, const RawKey& key, Micros time);

 private:
  std::vector<std::string> readerPaths_;  // upper case
  std::set<int> down_;
};

}  // namespace key_watch
