#include "reader_link/accepted_ids.h"

#include <cstddef>
#include <vector>

namespace reader_link {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool ProductMatches(std::string_view product, std::uint16_t productId) {
  if (product.size() != 4) return false;  // a malformed line matches nothing
  for (std::size_t i = 0; i < product.size(); ++i) {
    const auto nibble = (productId >> (4 * (product.size() - 1 - i))) & 0xF;
    if (product[i] != 'x' && product[i] != kHexDigits[nibble]) return false;
  }
  return true;
}

std::string Hex4(std::uint16_t value) {
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, value = static_cast<std::uint16_t>(value >> 4)) {
    text[static_cast<std::size_t>(i)] = kHexDigits[value & 0xF];
  }
  return text;
}

}  // namespace

bool IdsAccept(std::span<const AcceptedId> table, std::uint16_t vendorId, std::uint16_t productId) {
  for (const AcceptedId& line : table) {
    if (line.vendorId == vendorId && ProductMatches(line.product, productId)) return true;
  }
  return false;
}

std::string IdsInWords(std::span<const AcceptedId> table) {
  std::vector<std::uint16_t> vendors;
  for (const AcceptedId& line : table) {
    bool seen = false;
    for (const std::uint16_t vendor : vendors) seen = seen || vendor == line.vendorId;
    if (!seen) vendors.push_back(line.vendorId);
  }
  std::string words;
  for (const std::uint16_t vendor : vendors) {
    if (!words.empty()) words += ", or ";
    words += "vendor " + Hex4(vendor);
    std::string products;
    bool anyProduct = false;
    for (const AcceptedId& line : table) {
      if (line.vendorId != vendor) continue;
      anyProduct = anyProduct || line.product == "xxxx";
      products += (products.empty() ? " and product " : " or ") + std::string(line.product);
    }
    if (!anyProduct) words += products;
  }
  return words;
}

}  // namespace reader_link
