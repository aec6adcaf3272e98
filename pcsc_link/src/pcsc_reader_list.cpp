#include "pcsc_link/pcsc_reader_list.h"

#include <algorithm>

namespace pcsc_link {

std::optional<std::vector<std::string>> ParseReaderList(const ReaderListBuffer& buffer,
                                                        std::size_t reportedLength) {
  if (reportedLength == 0 || reportedLength > buffer.size()) return std::nullopt;
  const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(reportedLength);
  std::vector<std::string> names;
  for (auto at = buffer.begin(); at != end && *at != '\0';) {
    const auto zero = std::find(at, end, '\0');
    // A name cut off by the reported end is part of a list that did not fit.
    if (zero == end) return std::nullopt;
    names.emplace_back(at, zero);
    at = zero + 1;
  }
  if (names.empty()) return std::nullopt;
  return names;
}

}  // namespace pcsc_link
