#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pcsc_link {

// The buffer the reader list is fetched into, terminators included.
inline constexpr std::size_t kReaderListBufferSize = 256;
using ReaderListBuffer = std::array<char, kReaderListBufferSize>;

// The reader names of the multi-string the smart-card service wrote into `buffer`, of which
// it reports `reportedLength` characters used: each name ends with a zero, an empty name (or
// the reported end) ends the list. Nullopt when nothing was reported, when more than the
// buffer was, when a name runs past the reported end, or when the first name is empty.
std::optional<std::vector<std::string>> ParseReaderList(const ReaderListBuffer& buffer,
                                                        std::size_t reportedLength);

}  // namespace pcsc_link
