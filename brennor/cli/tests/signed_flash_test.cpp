// Signed images through brennor-cli: what is printed, the exit code, and that a refused image
// never reaches a reader (no report in the trace, nothing written into the simulated reader).

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "image_files.h"
#include "reader_sim/sim_state.h"
#include "test_signers.h"

namespace {

namespace fs = std::filesystem;
using brennor_signing::testing::TestSigner;
using brennor_signing::testing::WriteFile;

// site: ECDSA P-256, rsa: RSA 2048, weak: RSA 1024.
struct Keys {
  const TestSigner& site = brennor_signing::testing::SharedSigners().ec;
  const TestSigner& rsa = brennor_signing::testing::SharedSigners().rsa;
  const TestSigner& weak = brennor_signing::testing::SharedSigners().rsa1024;
};
// The static is built on the first call and shared by the tests that follow in the same process.
const Keys& TheKeys() {
  static const Keys keys;
  return keys;
}

// Gives each test an emptied directory holding an unsigned 1000-byte image and three public keys.
// A test signs the image itself, and is free to change it, because SetUp writes everything anew.
class SignedFlash : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / "brennor_signed";
    // Clears what a run that ended before TearDown may have left, such as an old signature beside
    // the image.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // CS32 is one of the tags LoadImage accepts; without such a tag the load fails and no flash
    // could succeed.
    image_ = brennor::testing::PatternImage(1000, "CS32");
    imagePath_ = brennor::testing::WriteBytes(Path("img.cvok"), image_);
    // The file name without its extension becomes the signer's name in the output: site.pem gives
    // "signed by site", and maker.pem below gives "signed by maker".
    sitePem_ = WriteFile(Path("site.pem"), TheKeys().site.PublicPem());
    rsaPem_ = WriteFile(Path("maker.pem"), TheKeys().rsa.PublicPem());
    weakPem_ = WriteFile(Path("weak.pem"), TheKeys().weak.PublicPem());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Puts the signature beside the image as img.cvok.sig, where the program finds it without a
  // --signature option.
  void Sign(const std::vector<std::uint8_t>& signature) {
    WriteFile(imagePath_ + ".sig", signature);
  }
  // The arguments travel as one string, so callers put single quotes around the paths themselves.
  CliRun Run(const std::string& args) const { return RunCli(BRENNOR_CLI, args); }

  fs::path dir_;
  std::vector<std::uint8_t> image_;
  std::string imagePath_, sitePem_, rsaPem_, weakPem_;
};

// The image written into the simulated reader, from its state file: "image 0 -" when none.
std::string WrittenImage(const std::string& state) {
  const auto blocks = StateBlocks(state);
  // A missing state gets a text of its own, so it can't pass for a reader that was left unwritten.
  if (blocks.empty()) return "no state";
  const auto at = blocks[0].find("image ");
  // Takes everything from "image " to the end of the block, newline included, which is why the
  // expected texts end in one.
  return at == std::string::npos ? "no image line" : blocks[0].substr(at);
}

TEST_F(SignedFlash, WhatIsPrintedAndWhetherTheReaderIsTouched) {
  const auto& keys = TheKeys();
  const std::string digestLine =
      "Image: 1000 bytes, SHA-256 " + reader_sim::Sha256Hex(image_) + "\n";
  const std::string written = "image 1000 " + reader_sim::Sha256Hex(image_) + "\n";
  auto flipped = keys.site.Sign(image_);
  // Changes one bit and keeps the length, so this case tests the signature's content; the
  // truncated one below tests its length.
  flipped[flipped.size() / 2] ^= 0x40;
  auto truncated = keys.site.Sign(image_);
  truncated.pop_back();
  // An empty signature file and no file at all both have an empty `signature`; `signatureFile`
  // tells them apart. The first is refused, the second flashes as unsigned.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> signature;  // none: no file
    bool signatureFile;
    std::string keyOptions;
    int exitCode;
    std::string secondLine;  // after the image's line; the last line on refusal
  };
  // The two refusal texts differ by what is trusted. With no usable key, either none given or only
  // the ignored RSA 1024 one, the signer is "not trusted". With a usable key that doesn't fit the
  // signature, it "does not match".
  const std::vector<Case> cases = {
      {"good ECDSA", keys.site.Sign(image_), true, "--trusted-key '" + sitePem_ + "'", 0,
       "Signature: good, signed by site"},
      {"good RSA", keys.rsa.Sign(image_), true, "--trusted-key '" + rsaPem_ + "'", 0,
       "Signature: good, signed by maker"},
      {"no key given", keys.site.Sign(image_), true, "", 1, "Signed by a key that is not trusted"},
      {"wrong key", keys.rsa.Sign(image_), true, "--trusted-key '" + sitePem_ + "'", 1,
       "Signature does not match the image"},
      {"flipped signature byte", flipped, true, "--trusted-key '" + sitePem_ + "'", 1,
       "Signature does not match the image"},
      {"truncated signature", truncated, true, "--trusted-key '" + sitePem_ + "'", 1,
       "Signature does not match the image"},
      {"empty signature file",
       {},
       true,
       "--trusted-key '" + sitePem_ + "'",
       1,
       "Signature does not match the image"},
      {"RSA 1024 key", keys.weak.Sign(image_), true, "--trusted-key '" + weakPem_ + "'", 1,
       "Signed by a key that is not trusted"},
      {"unsigned", {}, false, "--trusted-key '" + sitePem_ + "'", 0, "Signature: none"},
  };
  const std::string state = Path("state.txt");
  for (const auto& c : cases) {
    // Both files go before each case; otherwise the unsigned case would find the previous
    // signature, and a refused one could show the image an earlier case wrote.
    fs::remove(imagePath_ + ".sig");
    fs::remove(state);
    if (c.signatureFile) Sign(c.signature);
    const auto run = Run("--simulate --trace --sim-state '" + state + "' " + c.keyOptions +
                         " flash '" + imagePath_ + "'");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << '\n' << run.out << run.err;
    // The search starts just past the digest line, so the cut keeps exactly two lines. If no
    // second newline is found, npos + 1 wraps to 0 and the empty text fails the comparison.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n', digestLine.size()) + 1),
              digestLine + c.secondLine + "\n")
        << c.name;
    if (c.exitCode == 0) {
      // Progress lines stand between the signature line and this one, so only the end is compared.
      EXPECT_EQ(LastLine(run.out), "Download successful!") << c.name;
      EXPECT_EQ(WrittenImage(state), written) << c.name;
    } else {
      // On refusal the whole output is compared: nothing may follow the reason.
      EXPECT_EQ(run.out, digestLine + c.secondLine + "\n") << c.name;
      // No report went out and nothing was written.
      EXPECT_EQ(run.err.find("> "), std::string::npos) << c.name << '\n' << run.err;
      EXPECT_EQ(WrittenImage(state), "image 0 -\n") << c.name;
    }
  }
}

// One byte of the image changed after it was signed: refused, in every form of flash.
TEST_F(SignedFlash, AChangedImageIsRefusedInEveryFormOfFlash) {
  // Signing has to come before the change below, so that the signature belongs to the old bytes.
  Sign(TheKeys().site.Sign(image_));
  // Byte 10 is far from the tag in bytes 996 to 999, so the image still loads and the refusal
  // comes from the signature check.
  image_[10] ^= 0x01;
  brennor::testing::WriteBytes(imagePath_, image_);
  const std::string key = " --trusted-key '" + sitePem_ + "' ";

  // With two simulated readers, the empty trace shows that neither was sent a report.
  const auto all =
      Run("--simulate --sim-readers 2 --trace" + key + "flash --all '" + imagePath_ + "'");
  EXPECT_EQ(all.exitCode, 1);
  EXPECT_EQ(LastLine(all.out), "Signature does not match the image");
  EXPECT_EQ(all.err.find("> "), std::string::npos) << all.err;

  // The full output is compared, so a digest or status line outside the JSON object would fail
  // here.
  const auto json = Run("--simulate --json" + key + "flash --all '" + imagePath_ + "'");
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_EQ(json.out, "{\"ok\":false,\"message\":\"Signature does not match the image\"}\n");

  const auto verify = Run(key + "verify '" + imagePath_ + "'");
  EXPECT_EQ(verify.exitCode, 1);
  EXPECT_EQ(LastLine(verify.out), "Signature does not match the image");
}

TEST_F(SignedFlash, VerifyChecksOnly) {
  // Stored under a name the program doesn't look for by itself, so verify sees this signature only
  // when --signature names it.
  const std::string elsewhere = WriteFile(Path("elsewhere.bin"), TheKeys().site.Sign(image_));
  const std::string key = "--trusted-key '" + sitePem_ + "' ";
  struct Case {
    std::string args;
    int exitCode;
    std::string lastLine;
  };
  // An unsigned image fails verify with exit code 1, although flash accepts it with 0 under the
  // same key. The --json case expects exit code 2, and its output is not compared.
  const std::vector<Case> cases = {
      {key + "verify --signature '" + elsewhere + "' '" + imagePath_ + "'", 0,
       "Signature: good, signed by site"},
      {key + "verify '" + imagePath_ + "'", 1, "Signature: none"},
      {"verify --signature '" + elsewhere + "' '" + imagePath_ + "'", 1,
       "Signed by a key that is not trusted"},
      // A signature named that is not there matches nothing; a key that is not there is none.
      {key + "verify --signature '" + Path("missing.sig") + "' '" + imagePath_ + "'", 1,
       "Signature does not match the image"},
      {key + "verify '" + Path("missing.cvok") + "'", 1, "Read File Error!"},
      {"--trusted-key '" + Path("nokey.pem") + "' verify --signature '" + elsewhere + "' '" +
           imagePath_ + "'",
       1, "Signed by a key that is not trusted"},
      {"--json verify '" + imagePath_ + "'", 2, ""},
  };
  for (const auto& c : cases) {
    const auto run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args << '\n' << run.out << run.err;
    if (!c.lastLine.empty()) {
      EXPECT_EQ(LastLine(run.out), c.lastLine) << c.args;
    }
  }
  // A key file that is no supported key is named, with why, and not trusted.
  const auto weak = Run("--trusted-key '" + weakPem_ + "' verify --signature '" + elsewhere +
                        "' '" + imagePath_ + "'");
  EXPECT_EQ(weak.exitCode, 1);
  EXPECT_NE(weak.err.find("weak.pem ignored: an RSA key of 1024 bits"), std::string::npos)
      << weak.err;
}

// The replay follows the recorded judgement, whatever keys the replaying machine holds.
TEST_F(SignedFlash, AReplayJudgesAsTheRecordedRunDid) {
  Sign(TheKeys().site.Sign(image_));
  const std::string file = Path("signed.rec");
  const auto recorded = Run("--simulate --record '" + file + "' --trusted-key '" + sitePem_ +
                            "' flash '" + imagePath_ + "'");
  // Stops the test here on failure, since the replay below needs a complete recording.
  ASSERT_EQ(recorded.exitCode, 0) << recorded.out << recorded.err;
  // The recording keeps the verdict together with the signer's name, which the replay needs to
  // print the same line.
  EXPECT_NE(ReadAll(file).find(" - signature good site\n"), std::string::npos);
  // No key is given this time. A fresh judgement would refuse the image as signed by an untrusted
  // key, so exit code 0 shows that the recorded verdict was used.
  const auto replayed = Run("--simulate --replay '" + file + "' flash '" + imagePath_ + "'");
  EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(replayed.out, recorded.out);

  const std::string refusedFile = Path("refused.rec");
  // The reverse case: recorded without a key and therefore refused, then replayed with the key
  // that would make the signature good.
  const auto refused = Run("--simulate --record '" + refusedFile + "' flash '" + imagePath_ + "'");
  EXPECT_EQ(refused.exitCode, 1);
  const auto refusedAgain = Run("--simulate --replay '" + refusedFile + "' --trusted-key '" +
                                sitePem_ + "' flash '" + imagePath_ + "'");
  EXPECT_EQ(refusedAgain.exitCode, 1) << refusedAgain.err;
  EXPECT_EQ(refusedAgain.out, refused.out);
}

TEST_F(SignedFlash, DoctorListsKeysPolicyAndIgnoredFiles) {
  // One usable key and one ignored key, so that both kinds of entry appear in the same report.
  const auto run =
      Run("--simulate --trusted-key '" + sitePem_ + "' --trusted-key '" + weakPem_ + "' doctor");
  EXPECT_NE(run.out.find("Signing policy"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("RequireSignedImages=false, AllowUserKeys=true"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("site (ECDSA P-256, " + sitePem_ + ")"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(weakPem_ + ": an RSA key of 1024 bits"), std::string::npos) << run.out;
}

// A key's name is outside text: text output shows it escaped once, JSON carries it as it is.
TEST_F(SignedFlash, DoctorShowsAKeysNameEscapedOnce) {
  // The name holds a terminal sequence that clears the screen and U+202E, which reverses the
  // direction of the text after it. Printed raw, either could disguise the output.
  const std::string odd = WriteFile(Path("ev\x1b[2Jil\u202e.pem"), TheKeys().site.PublicPem());
  const auto text = Run("--simulate --trusted-key '" + odd + "' doctor");
  // Expects a single backslash before x1b and u202e; escaping twice would double it and the search
  // would fail.
  EXPECT_NE(text.out.find("ev\\x1b[2Jil\\u202e ("), std::string::npos) << text.out;
  const auto json = Run("--json --simulate --trusted-key '" + odd + "' doctor");
  const auto checks = nlohmann::json::parse(json.out);
  bool found = false;
  for (const auto& check : checks) {
    if (check["check"] == "Trusted keys") {
      // Parsing has already undone JSON's own escapes, so this compares the real characters. If no
      // "Trusted keys" entry exists, `found` stays false and the test fails.
      found = check["found"].get<std::string>().starts_with("ev\x1b[2Jil\u202e (");
    }
  }
  EXPECT_TRUE(found) << json.out;
}

}  // namespace
