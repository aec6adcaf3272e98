#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace reader_link {

inline constexpr std::uint8_t kKindPcsc = 1;
inline constexpr std::uint8_t kKindHid = 3;
inline constexpr std::size_t kDeviceTableRows = 16;

struct ReaderEntry {
  std::uint8_t kind = 0;
  std::string productName;
  std::string location;        // where the reader is plugged in; empty when the platform gives none
  std::uint16_t vendorId = 0;  // HID rows only
  std::uint16_t productId = 0;
  std::string serialNumber;  // HID rows: the USB serial number in UTF-8; empty when none is given
};

// Which HID devices a program takes for its readers, by vendor and product id.
using IdFilter = bool (*)(std::uint16_t vendorId, std::uint16_t productId);

// Readers in discovery order; a device past the 16th row is not listed.
struct DeviceTable {
  std::array<ReaderEntry, kDeviceTableRows> rows;
  std::uint8_t count = 0;
  // The identifier filter of the discovery that listed the HID rows, so an action can find
  // the same devices again in the same order.
  IdFilter hidFilter = nullptr;

  bool Add(std::uint8_t kind, std::string name, std::string location = {});
  void Clear() { count = 0; }
  // 1 for the first row of its kind and name, k for the k-th.
  int Occurrence(int row) const;
  // Whether another row of the same kind carries the same name.
  bool NameShared(int row) const;
};

// What the reader box holds: its text and the selected row (-1 when text was typed).
struct ReaderChoice {
  std::string boxText;
  int selectedIndex = -1;
};

// The choice the window makes after a refresh: item 0 selected, when there is one.
ReaderChoice DefaultChoice(const DeviceTable& table);

}  // namespace reader_link
