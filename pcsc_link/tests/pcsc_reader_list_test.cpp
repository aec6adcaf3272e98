/*
 * Gives ParseReaderList a 256-byte buffer and the length the service reported, and compares the
 * names that come back. Names end at a zero byte, and the list ends at an empty name or at the
 * reported length. An empty, cut or overlong list yields nullopt instead of a partial result.
 */
#include "pcsc_link/pcsc_reader_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "pcsc_link/pcsc_client.h"

namespace pcsc_link {
namespace {

using Names = std::optional<std::vector<std::string>>;

ReaderListBuffer Buffer(std::string_view bytes) {
  ReaderListBuffer buffer;
  buffer.fill('#');  // whatever the service left past what it wrote
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return buffer;
}

TEST(PcscReaderList, NamesInOrderUpToTheEmptyName) {
  struct Case {
    const char* what;
    std::string_view bytes;
    std::size_t reported;
    Names names;
  };
  using namespace std::string_view_literals;
  // The sv suffix keeps the embedded zeros that a plain C string would stop at. In the first case
  // each name has 17 characters and a zero, so two names and the closing zero make 37.
  const Case cases[] = {
      {"two names", "Virtual PCD 00 00\0Virtual PCD 00 01\0\0"sv, 37,
       std::vector<std::string>{"Virtual PCD 00 00", "Virtual PCD 00 01"}},
      {"no closing empty name", "One\0"sv, 4, std::vector<std::string>{"One"}},
      {"bytes after the empty name", "A\0\0B\0"sv, 6, std::vector<std::string>{"A"}},
      {"nothing reported", "A\0\0"sv, 0, std::nullopt},
      {"first name empty", "\0\0"sv, 2, std::nullopt},
      {"name cut by the reported end", "A\0Bc"sv, 4, std::nullopt},
      {"more than the buffer", "A\0\0"sv, 257, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseReaderList(Buffer(c.bytes), c.reported), c.names) << c.what;
  }
}

// Covers the last bytes of the buffer: first a list closed at index 254 with a stray byte after
// it, then a 255-character name whose zero is the very last byte.
TEST(PcscReaderList, WholeBufferUsed) {
  ReaderListBuffer buffer;
  buffer.fill('x');
  buffer[253] = '\0';
  buffer[254] = '\0';
  buffer[255] = '#';
  EXPECT_EQ(ParseReaderList(buffer, 256), Names(std::vector<std::string>{std::string(253, 'x')}));
  buffer[253] = 'x';
  buffer[254] = 'x';
  buffer[255] = '\0';
  EXPECT_EQ(ParseReaderList(buffer, 256), Names(std::vector<std::string>{std::string(255, 'x')}));
  buffer[255] = 'x';
  // With no zero in the buffer, the search has to stop at its end and reject the name.
  EXPECT_EQ(ParseReaderList(buffer, 256), std::nullopt);
}

}  // namespace
}  // namespace pcsc_link
