#include "reader_link/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace reader_link {
namespace {

TEST(Sha256, KnownAnswers) {
  struct Case {
    std::string text;
    std::string digest;
  };
  // Lengths around the padding boundaries (55, 56 and 64 bytes) included.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
    EXPECT_EQ(Sha256Hex(bytes), c.digest) << c.text.size() << " bytes";
  }
}

}  // namespace
}  // namespace reader_link
