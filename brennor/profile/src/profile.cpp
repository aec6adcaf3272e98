/*
 * Matches a vendor and product id against kReaderIds, the table kProfile also carries.
 */
#include "brennor_profile/profile.h"

namespace brennor {

bool AcceptsIds(std::uint16_t vendorId, std::uint16_t productId) {
  return reader_link::IdsAccept(kReaderIds, vendorId, productId);
}

}  // namespace brennor
