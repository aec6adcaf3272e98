#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "reader_link/device_table.h"

namespace reader_link {

// One line of a program's table of the readers it lists: a vendor id and a product id, the
// product written as four lower-case hex digits where 'x' stands for any digit ("xx42": any
// product whose low byte is 42; "xxxx": any product). A program's id filter and the words its
// doctor shows both come from its table, so the two cannot drift apart.
struct AcceptedId {
  std::uint16_t vendorId = 0;
  std::string_view product;
};

// Whether every product of the table is four characters out of 0-9, a-f and x; for a
// static_assert beside each table.
constexpr bool WellFormed(std::span<const AcceptedId> table) {
  for (const AcceptedId& line : table) {
    if (line.product.size() != 4) return false;
    for (const char c : line.product) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == 'x')) return false;
    }
  }
  return true;
}

// Whether a line of the table matches these ids.
bool IdsAccept(std::span<const AcceptedId> table, std::uint16_t vendorId, std::uint16_t productId);

// The table in words: one clause per vendor, in the order the vendors first appear, joined by
// ", or ": "vendor 1234 and product 0001 or xx42, or vendor abcd", where vendor abcd has an
// "xxxx" line.
std::string IdsInWords(std::span<const AcceptedId> table);

// What a program takes for its readers and what its doctor looks at besides. Each program
// defines its own beside its procedures; its command line and both its windows take that one.
struct ProgramProfile {
  IdFilter acceptsIds = nullptr;            // the filter over `acceptedIds`
  std::span<const AcceptedId> acceptedIds;  // the same ids as a table, for the words
  // The updater's filter, to tell whether a boot-mode device can be chosen there; null when the
  // program does not know it.
  IdFilter updaterAcceptsIds = nullptr;
  bool checksKeyboardLayout = false;  // the desktop's layout and the readers' keyboard nodes
};

}  // namespace reader_link
