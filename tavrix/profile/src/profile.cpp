#include "tavrix_profile/profile.h"

namespace tavrix {

// Accepts an id pair when kReaderIds has a matching entry.
bool AcceptsIds(std::uint16_t vendorId, std::uint16_t productId) {
  return reader_link::IdsAccept(kReaderIds, vendorId, productId);
}

}  // namespace tavrix
