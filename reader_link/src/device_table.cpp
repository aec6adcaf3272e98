#include "reader_link/device_table.h"

#include <utility>

namespace reader_link {

bool DeviceTable::Add(std::uint8_t kind, std::string name, std::string location) {
  if (count >= kDeviceTableRows) return false;
  rows[count].kind = kind;
  rows[count].productName = std::move(name);
  rows[count].location = std::move(location);
  rows[count].vendorId = 0;
  rows[count].productId = 0;
  ++count;
  return true;
}

int DeviceTable::Occurrence(int row) const {
  int occurrence = 0;
  for (int i = 0; i <= row && i < count; ++i) {
    const auto& entry = rows[static_cast<std::size_t>(i)];
    const auto& chosen = rows[static_cast<std::size_t>(row)];
    if (entry.kind == chosen.kind && entry.productName == chosen.productName) ++occurrence;
  }
  return occurrence;
}

bool DeviceTable::NameShared(int row) const {
  if (row < 0 || row >= count) return false;
  const auto& chosen = rows[static_cast<std::size_t>(row)];
  for (int i = 0; i < count; ++i) {
    const auto& entry = rows[static_cast<std::size_t>(i)];
    if (i != row && entry.kind == chosen.kind && entry.productName == chosen.productName) {
      return true;
    }
  }
  return false;
}

ReaderChoice DefaultChoice(const DeviceTable& table) {
  if (table.count == 0) return {};
  return {table.rows[0].productName, 0};
}

}  // namespace reader_link
