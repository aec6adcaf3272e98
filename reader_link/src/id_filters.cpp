#include "reader_link/id_filters.h"

namespace reader_link {

bool TavrixAcceptsIds(std::uint16_t vendorId, std::uint16_t productId) {
  if (vendorId == 0x10C4) return productId == 0x1009;
  if (vendorId == 0x19F5) return productId == 0x1009 || (productId & 0xFF) == 0x03;
  return false;
}

bool BrennorAcceptsIds(std::uint16_t vendorId, std::uint16_t productId) {
  if (vendorId == 0x19F5) return true;
  if (vendorId == 0x10C4) return productId == 0x0007 || productId == 0x1009;
  return false;
}

}  // namespace reader_link
