/*
 * Tests what is accepted as a firmware file, both when it is chosen and when it is loaded. Real
 * files are written to the temporary directory and given to ChooseFile, which reports the size,
 * and to LoadImage, which also demands a chip tag in the last four bytes. A table of sizes and
 * tails covers the limits, while single tests cover paths that are no files, read-only files and
 * loading twice into one image. The digest check works on bytes in memory and needs no file.
 */
#include "brennor/firmware_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support/ordinary_user.h"

namespace brennor {
namespace {

// Keeps the path of each file written, so TearDown can remove them even after a failed check.
class FirmwareFileTest : public ::testing::Test {
 protected:
  // A second call with the same name overwrites the first file, so tests that need two at once
  // pass different names.
  std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "fw.cvok") {
    const std::string path = ::testing::TempDir() + "brennor_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    paths_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const auto& p : paths_) std::remove(p.c_str());
  }
  std::vector<std::string> paths_;
};

// Fills the image with 0x5A and lays the tail over its end: size 40 with a four-byte tail sets
// bytes 36 to 39. The tail must not be longer than the image, or the index would wrap.
std::vector<std::uint8_t> ImageEndingIn(std::size_t size, std::vector<std::uint8_t> tail) {
  std::vector<std::uint8_t> bytes(size, 0x5A);
  for (std::size_t i = 0; i < tail.size() && i < size; ++i) bytes[size - tail.size() + i] = tail[i];
  return bytes;
}

// One file and the answers expected from both steps. The name also becomes the test's name, so it
// must be unique and made of letters and digits.
struct ImageCase {
  const char* name;
  std::size_t size;
  std::vector<std::uint8_t> tail;
  const char* chooseMessage;  // nullptr: the size report
  const char* loadMessage;    // "" for success
};

class ImageChecks : public FirmwareFileTest, public ::testing::WithParamInterface<ImageCase> {};

// Both steps judge the same file, since they may disagree: an empty file is reported with its size
// when chosen but is incomplete when loaded.
TEST_P(ImageChecks, ChooseAndLoadJudgeSizeAndTag) {
  const ImageCase& c = GetParam();
  const std::string path = Write(ImageEndingIn(c.size, c.tail));

  const std::string chosen = ChooseFile(path);
  if (c.chooseMessage == nullptr) {
    EXPECT_EQ(chosen,
              "Open file successful!     file size:  " + std::to_string(c.size) + "  bytes");
  } else {
    EXPECT_EQ(chosen, c.chooseMessage);
  }

  FirmwareImage image;
  const auto loaded = LoadImage(path, image);
  EXPECT_EQ(loaded.message, c.loadMessage);
  EXPECT_EQ(loaded.ok, std::string(c.loadMessage).empty());
  if (std::string(c.loadMessage).empty()) {
    EXPECT_EQ(image.length(), c.size);
    // The last byte belongs to the tag, so this also shows that the end of the file was read.
    EXPECT_EQ(image.bytes().back(), c.tail.back());
  }
}

// The three tags that load. The fourth byte may be a space or a capital G after N32, and the table
// shows that a small g or a zero byte is not enough.
const std::vector<std::uint8_t> kCs32{'C', 'S', '3', '2'};
const std::vector<std::uint8_t> kN32Space{'N', '3', '2', ' '};
const std::vector<std::uint8_t> kN32G{'N', '3', '2', 'G'};

// The size limit is tested on both sides: kImageBufferSize itself loads, one byte more is refused
// by both steps. At the low end four bytes, the tag alone, are enough and three are not.
// TagNotAtEnd has a zero after CS32, so the last four bytes are S, 3, 2 and 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageChecks,
    ::testing::Values(
        ImageCase{"Cs32", 100, kCs32, nullptr, ""},
        ImageCase{"N32Space", 64, kN32Space, nullptr, ""}, ImageCase{"N32G", 4, kN32G, nullptr, ""},
        ImageCase{"Exactly4MiB", kImageBufferSize, kCs32, nullptr, ""},
        ImageCase{"OneByteOver4MiB", kImageBufferSize + 1, kCs32,
                  "Firmware size must be less than 4M!", "Firmware size must be less than 4M!"},
        ImageCase{"Empty", 0, {}, nullptr, "*.cvok file is incomplete!!!"},
        ImageCase{"OneByte", 1, {'G'}, nullptr, "*.cvok file is incomplete!!!"},
        ImageCase{"ThreeBytes", 3, {'3', '2', 'G'}, nullptr, "*.cvok file is incomplete!!!"},
        ImageCase{"SmallG", 40, {0x4E, 0x33, 0x32, 0x67}, nullptr, "*.cvok file is incomplete!!!"},
        ImageCase{"SmallN", 40, {0x6E, 0x33, 0x32, 0x47}, nullptr, "*.cvok file is incomplete!!!"},
        ImageCase{"N32Nul", 40, {0x4E, 0x33, 0x32, 0x00}, nullptr, "*.cvok file is incomplete!!!"},
        ImageCase{"TagNotAtEnd",
                  40,
                  {'C', 'S', '3', '2', 0x00},
                  nullptr,
                  "*.cvok file is incomplete!!!"}),
    [](const auto& p) { return std::string(p.param.name); });

// An empty path is bad input with a request to open a file, while a path that cannot be read as a
// file is a file error. The temporary directory stands for a path that exists but is no file.
TEST_F(FirmwareFileTest, MissingPathsAndNonFilesFail) {
  FirmwareImage image;
  EXPECT_EQ(LoadImage("", image), reader_link::Outcome::Failure(reader_link::FailureKind::kBadInput,
                                                                "Please open *.cvok file!"));
  EXPECT_EQ(LoadImage("/nonexistent/fw.cvok", image),
            reader_link::Outcome::Failure(reader_link::FailureKind::kFile, "Read File Error!"));
  EXPECT_EQ(LoadImage(::testing::TempDir(), image),
            reader_link::Outcome::Failure(reader_link::FailureKind::kFile, "Read File Error!"));
  EXPECT_EQ(ChooseFile("/nonexistent/fw.cvok"), "Open file Null!");
  EXPECT_EQ(ChooseFile(::testing::TempDir()), "Open file Null!");
}

// Opening the file for writing as well would fail here. The calls run through AsOrdinaryUser
// because root passes over permission bits, and under root the test would show nothing.
TEST_F(FirmwareFileTest, ReadOnlyFileIsAccepted) {
  const std::string path = Write(ImageEndingIn(64, kN32G), "readonly.cvok");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // Declared outside the lambda so the results can be compared after it has returned.
  std::string chosen;
  std::string loaded;
  ASSERT_NO_FATAL_FAILURE(test_support::AsOrdinaryUser([&] {
    chosen = ChooseFile(path);
    FirmwareImage image;
    loaded = LoadImage(path, image).message;
  }));
  EXPECT_EQ(chosen, "Open file successful!     file size:  64  bytes");
  EXPECT_EQ(loaded, "");
}

// The second image is much shorter than the first, 8 bytes after 100, so a length or tag left over
// from the first load would show.
TEST_F(FirmwareFileTest, EachLoadReplacesTheImageAndItsTag) {
  FirmwareImage image;
  std::vector<std::uint8_t> first = ImageEndingIn(100, kCs32);
  // Differs from the 0x5A filler, so the comparison also notices a wrong first byte.
  first[0] = 0x11;
  ASSERT_EQ(LoadImage(Write(first, "a.cvok"), image), reader_link::Outcome::Success(""));
  EXPECT_EQ(image.chipTag(), (ChipTag{'C', 'S', '3', '2'}));
  EXPECT_EQ(std::vector<std::uint8_t>(image.bytes().begin(), image.bytes().end()), first);

  ASSERT_EQ(LoadImage(Write(ImageEndingIn(8, kN32Space), "b.cvok"), image),
            reader_link::Outcome::Success(""));
  EXPECT_EQ(image.length(), 8u);
  EXPECT_EQ(image.chipTag(), (ChipTag{'N', '3', '2', ' '}));
}

// The expected digest may be in capitals or small letters. On a mismatch the message repeats it as
// given and adds the digest found, in small letters.
TEST(CheckImageDigest, MatchesInEitherCaseAndNamesBothOnAMismatch) {
  const std::vector<std::uint8_t> abc{'a', 'b', 'c'};
  const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string other = digest;
  other[0] = 'c';
  const struct {
    std::string expected;
    reader_link::Outcome outcome;
  } cases[] = {
      {digest, reader_link::Outcome::Success("")},
      {upper, reader_link::Outcome::Success("")},
      {other, reader_link::Outcome::Failure(
                  reader_link::FailureKind::kBadInput,
                  "Image digest mismatch: expected " + other + ", found " + digest)},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckImageDigest(abc, c.expected), c.outcome) << c.expected;
}

}  // namespace
}  // namespace brennor
