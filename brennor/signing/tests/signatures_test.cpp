/*
 * Tests signature checking from end to end on real files: key folders, signature files, policies
 * and the words a recording keeps. Each fixture test works in its own temporary folder, where the
 * current user plays the administrator. The table test writes a key, an image and a signature for
 * each case, gathers the trusted keys, checks the image and hands the result to one shared
 * function that compares state, message and replay. The remaining tests cover users' keys, the
 * reasons for which key files are ignored, and how policy text and policy files are read.
 */
#include "brennor_signing/signatures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_files.h"
#include "test_signers.h"

namespace brennor_signing {
namespace {

namespace fs = std::filesystem;
using testing::TestSigner;
using testing::WriteFile;

// Gives each test a fresh root with an empty "keys" folder of mode 0755, which the loader accepts.
// Path() names files beside that folder, so a test can place keys outside it.
class SigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the roots of different tests apart; whatever an aborted run left there
    // is removed before the folders are made.
    root_ =
        fs::path(::testing::TempDir()) /
        ("signing_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "keys");
    ::chmod((root_ / "keys").c_str(), 0755);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  std::string Keys() const { return Path("keys"); }
  KeyFolder Load() const {
    // The second argument lists the user ids accepted as owners. Files made by the test belong to
    // the effective user, so listing that id makes them count as the administrator's.
    return LoadKeyFolder(Keys(), {static_cast<std::uint32_t>(::geteuid())});
  }

  fs::path root_;
};

const testing::Signers& AllSigners() {
  return testing::SharedSigners();
}

// The results a check can have. The table itself does not use kUnsignedRefused; the table test
// derives it from kNone when the policy requires signatures.
enum class Expect { kGood, kNone, kMismatch, kUntrusted, kUnsignedRefused };

// One row of the table. The signers are reached through functions, so the keys are made when a
// test first needs them and not while the static table is initialized.
struct SignatureCase {
  const char* name;
  // The signer whose public key "the trusted key" is, and what is written beside the image.
  const TestSigner& (*trustedKey)();
  std::vector<std::uint8_t> (*signatureOf)(std::vector<std::uint8_t>& image);  // may alter it
  // Whether a ".sig" file is written at all. This separates an empty signature file, which is a
  // mismatch, from no file, which means unsigned.
  bool signed_;
  Expect withKey;     // the signer's key in the folder
  Expect withoutKey;  // the folder empty
};

// Works on its own copy and changes the lowest bit of one byte; `at` must be below the size. Index
// 100 suits an RSA 2048 signature of 256 bytes, but would lie outside a DER P-256 signature, which
// has at most 72.
std::vector<std::uint8_t> Flipped(std::vector<std::uint8_t> bytes, std::size_t at) {
  bytes[at] ^= 0x01;
  return bytes;
}

const SignatureCase kSignatureCases[] = {
    {"good ECDSA", []() -> const TestSigner& { return AllSigners().ec; },
     [](std::vector<std::uint8_t>& image) { return AllSigners().ec.Sign(image); }, true,
     Expect::kGood, Expect::kUntrusted},
    {"good RSA", []() -> const TestSigner& { return AllSigners().rsa; },
     [](std::vector<std::uint8_t>& image) { return AllSigners().rsa.Sign(image); }, true,
     Expect::kGood, Expect::kUntrusted},
    // Which key made a signature cannot be read from it: against trusted keys it mismatches.
    {"wrong key", []() -> const TestSigner& { return AllSigners().ec; },
     [](std::vector<std::uint8_t>& image) { return AllSigners().other.Sign(image); }, true,
     Expect::kMismatch, Expect::kUntrusted},
    {"one flipped byte in the image", []() -> const TestSigner& { return AllSigners().ec; },
     [](std::vector<std::uint8_t>& image) {
       auto signature = AllSigners().ec.Sign(image);
       // Changed only after signing, so the signature covers the old bytes while the caller's
       // image, later written to disk, holds the new ones.
       image = Flipped(image, 17);
       return signature;
     },
     true, Expect::kMismatch, Expect::kUntrusted},
    {"one flipped byte in the signature", []() -> const TestSigner& { return AllSigners().rsa; },
     [](std::vector<std::uint8_t>& image) { return Flipped(AllSigners().rsa.Sign(image), 100); },
     true, Expect::kMismatch, Expect::kUntrusted},
    {"truncated signature", []() -> const TestSigner& { return AllSigners().ec; },
     [](std::vector<std::uint8_t>& image) {
       auto signature = AllSigners().ec.Sign(image);
       // The DER header now promises one byte more than the file holds, so the signature cannot be
       // decoded as a whole.
       signature.resize(signature.size() - 1);
       return signature;
     },
     true, Expect::kMismatch, Expect::kUntrusted},
    // Keys too weak or on another curve are never trusted: nothing in the folder counts.
    {"RSA 1024", []() -> const TestSigner& { return AllSigners().rsa1024; },
     [](std::vector<std::uint8_t>& image) { return AllSigners().rsa1024.Sign(image); }, true,
     Expect::kUntrusted, Expect::kUntrusted},
    {"a P-384 key", []() -> const TestSigner& { return AllSigners().p384; },
     [](std::vector<std::uint8_t>& image) { return AllSigners().p384.Sign(image); }, true,
     Expect::kUntrusted, Expect::kUntrusted},
    {"a signature of another image", []() -> const TestSigner& { return AllSigners().ec; },
     [](std::vector<std::uint8_t>& image) {
       // A well-formed signature by the trusted key itself, so only the difference in the signed
       // bytes can make it fail.
       return AllSigners().ec.Sign(brennor::testing::PatternImage(image.size(), "CS32", 9, 5));
     },
     true, Expect::kMismatch, Expect::kUntrusted},
    {"an empty signature file", []() -> const TestSigner& { return AllSigners().ec; },
     [](std::vector<std::uint8_t>&) { return std::vector<std::uint8_t>{}; }, true,
     Expect::kMismatch, Expect::kUntrusted},
    {"no signature", []() -> const TestSigner& { return AllSigners().ec; },
     [](std::vector<std::uint8_t>&) { return std::vector<std::uint8_t>{}; }, false, Expect::kNone,
     Expect::kNone},
};

// What each expectation looks like: the state, the line printed and the refusal.
void ExpectCheck(const SignatureCheck& check, Expect expect, const std::string& signer,
                 const std::string& where) {
  // The state alone does not decide the outcome: kNone is accepted in one case and refused in
  // another, so both are compared in each branch.
  switch (expect) {
    case Expect::kGood:
      EXPECT_EQ(check.state, SignatureState::kGood) << where;
      EXPECT_TRUE(check.outcome.ok) << where;
      // `signer` matters only in this branch; callers that expect a refusal may pass any text.
      EXPECT_EQ(SignatureLine(check), "Signature: good, signed by " + signer) << where;
      break;
    case Expect::kNone:
      EXPECT_EQ(check.state, SignatureState::kNone) << where;
      EXPECT_TRUE(check.outcome.ok) << where;
      EXPECT_EQ(SignatureLine(check), "Signature: none") << where;
      break;
    case Expect::kUnsignedRefused:
      EXPECT_EQ(check.state, SignatureState::kNone) << where;
      EXPECT_FALSE(check.outcome.ok) << where;
      EXPECT_EQ(check.outcome.message, kMsgUnsignedRefused) << where;
      break;
    case Expect::kMismatch:
      EXPECT_EQ(check.state, SignatureState::kMismatch) << where;
      EXPECT_FALSE(check.outcome.ok) << where;
      EXPECT_EQ(check.outcome.message, kMsgSignatureMismatch) << where;
      break;
    case Expect::kUntrusted:
      EXPECT_EQ(check.state, SignatureState::kUntrusted) << where;
      EXPECT_FALSE(check.outcome.ok) << where;
      EXPECT_EQ(check.outcome.message, kMsgKeyNotTrusted) << where;
      break;
  }
  // Whatever the reason, a refusal counts as bad input and not as another kind of failure.
  if (!check.outcome.ok) {
    EXPECT_EQ(check.outcome.kind, reader_link::FailureKind::kBadInput) << where;
  }
  // What a recording keeps of the check gives the same check back.
  const auto replayed = SignatureOfWords([&] {
    std::vector<std::string> words;
    std::string all = SignatureWords(check);
    // Splits at single spaces. For "a bc", the first round finds the space at 1, stores "a" and
    // moves to 2; the second finds none, stores "bc" and sets `at` to npos, which ends the loop.
    for (std::size_t at = 0; at != std::string::npos;) {
      const auto space = all.find(' ', at);
      words.push_back(all.substr(at, space == std::string::npos ? space : space - at));
      at = space == std::string::npos ? space : space + 1;
    }
    return words;
  }());
  // The lines below dereference the result, so a failed replay must leave this function here.
  ASSERT_TRUE(replayed.has_value()) << where;
  EXPECT_EQ(replayed->state, check.state) << where;
  EXPECT_EQ(replayed->signer, check.signer) << where;
  EXPECT_EQ(replayed->outcome.message, check.outcome.message) << where;
}

// Every signature case, with and without the signer's key in the folder, under either policy:
// the files are written and read back as a run reads them.
TEST_F(SigningTest, SignatureTable) {
  // Each case runs four times: with the key and without it, each with the policy off and on.
  for (const auto& c : kSignatureCases) {
    for (const bool keyPresent : {true, false}) {
      for (const bool required : {false, true}) {
        const std::string where = std::string(c.name) + (keyPresent ? ", key" : ", no key") +
                                  (required ? ", policy on" : ", policy off");
        // Rebuilt in each round, so a key from the round before cannot make a "no key" round pass.
        fs::remove_all(Keys());
        fs::create_directory(Keys());
        ::chmod(Keys().c_str(), 0755);
        if (keyPresent) WriteFile(Keys() + "/site.pem", c.trustedKey().PublicPem());
        auto image = brennor::testing::PatternImage(3000, "CS32");
        // Must come before the image is written, because the case may change the image after
        // signing it.
        const auto signature = c.signatureOf(image);
        const std::string imagePath = brennor::testing::WriteBytes(Path("img.cvok"), image);
        // The image path is the same in each round. Without this, the "no signature" case would
        // find the empty file left by the case before it.
        fs::remove(imagePath + ".sig");
        if (c.signed_) WriteFile(imagePath + ".sig", signature);

        Policy policy;
        policy.requireSignedImages = required;
        const KeyRing ring = GatherKeys(Load(), {}, policy);
        // The empty second argument names no signature file, so the one beside the image is read.
        const auto check = CheckSignature(image, ReadSignature(imagePath, ""), ring, policy);
        Expect expect = keyPresent ? c.withKey : c.withoutKey;
        // Only the unsigned case depends on the policy. Signed images must give the same result
        // under both, so their expectation stays as it is.
        if (expect == Expect::kNone && required) expect = Expect::kUnsignedRefused;
        // The expected signer is the key file's name without its extension, here from "site.pem".
        ExpectCheck(check, expect, "site", where);
      }
    }
  }
}

// A key named on the command line counts as trusted unless the policy forbids users' keys;
// then it is known but not trusted, and an explicitly named signature file is the one read.
TEST_F(SigningTest, UserKeysFollowThePolicy) {
  const auto& signer = AllSigners().ec;
  const auto image = brennor::testing::PatternImage(500, "N32G");
  const std::string userKey = WriteFile(Path("mine.pem"), signer.PublicPem());
  const std::string signature = WriteFile(Path("elsewhere.sig"), signer.Sign(image));
  // Another signer's key is trusted here, so an unknown maker would give a mismatch. Expecting
  // kUntrusted below therefore shows that the forbidden key was still recognized as the one that
  // signed.
  WriteFile(Keys() + "/admin.pem", AllSigners().other.PublicPem());
  const std::string imagePath = brennor::testing::WriteBytes(Path("img.cvok"), image);

  // A default policy lets users' keys count, so nothing needs setting here.
  Policy allowing;
  const auto allowed = CheckSignature(image, ReadSignature(imagePath, signature),
                                      GatherKeys(Load(), {userKey}, allowing), allowing);
  ExpectCheck(allowed, Expect::kGood, "mine", "user keys allowed");

  Policy forbidding;
  forbidding.allowUserKeys = false;
  const KeyRing ring = GatherKeys(Load(), {userKey}, forbidding);
  // Stops the test before the next line indexes an empty list.
  ASSERT_EQ(ring.ignored.size(), 1u);
  EXPECT_EQ(ring.ignored[0].path, userKey);
  ExpectCheck(CheckSignature(image, ReadSignature(imagePath, signature), ring, forbidding),
              Expect::kUntrusted, "", "user keys forbidden");
  // Without the explicit name the image has no signature beside it.
  EXPECT_FALSE(ReadSignature(imagePath, "").has_value());
}

// Puts two acceptable keys among entries that each break one rule, then checks both the keys taken
// and the reason given for each entry left out.
TEST_F(SigningTest, KeyFolderIgnoresWhatTheAdministratorDoesNotAloneControl) {
  const auto& signers = AllSigners();
  WriteFile(Keys() + "/good.pem", signers.ec.PublicPem());
  WriteFile(Keys() + "/rsa.pub", signers.rsa.PublicPem());
  // The key itself is acceptable, so its mode alone must be what rules it out.
  WriteFile(Keys() + "/open.pem", signers.other.PublicPem(), 0666);
  WriteFile(Keys() + "/notes.txt", std::string("not a key\n"));
  WriteFile(Keys() + "/weak.pem", signers.rsa1024.PublicPem());
  WriteFile(Keys() + "/p384.pem", signers.p384.PublicPem());
  const std::string outside = WriteFile(Path("outside.pem"), signers.other.PublicPem());
  // The target is a good key with a good mode; being a link is the only reason to refuse it.
  fs::create_symlink(outside, Keys() + "/link.pem");
  fs::create_directory(Keys() + "/sub");

  const KeyFolder folder = Load();
  EXPECT_TRUE(folder.present);
  ASSERT_EQ(folder.keys.size(), 2u);
  // The keys are expected in order of file name, which the fixed indexes rely on.
  EXPECT_EQ(folder.keys[0].name, "good");
  EXPECT_EQ(folder.keys[0].description, "ECDSA P-256");
  EXPECT_EQ(folder.keys[1].name, "rsa");
  EXPECT_EQ(folder.keys[1].description, "RSA 2048 bits");
  std::vector<std::pair<std::string, std::string>> ignored;
  for (const auto& file : folder.ignored) {
    // Only the last part of the path is kept, since the root differs between machines.
    ignored.emplace_back(fs::path(file.path).filename().string(), file.why);
  }
  // The comparison includes the order, so this list is sorted by file name as the result must be.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"link.pem", "a symbolic link"},
      {"notes.txt", "not a PEM public key"},
      {"open.pem", "others may write it (mode 0666)"},
      {"p384.pem", "an ECDSA key on curve secp384r1; only P-256 is taken"},
      {"sub", "not a regular file"},
      {"weak.pem", "an RSA key of 1024 bits; 2048 or more are needed"},
  };
  EXPECT_EQ(ignored, expected);
}

TEST_F(SigningTest, AFolderOthersMayWriteOrAnotherUserOwnsIsNotTrustedAtAll) {
  // A good key that would be taken from a proper folder, so an empty result can only come from the
  // folder.
  WriteFile(Keys() + "/good.pem", AllSigners().ec.PublicPem());
  ::chmod(Keys().c_str(), 0777);
  KeyFolder folder = Load();
  EXPECT_TRUE(folder.keys.empty());
  ASSERT_EQ(folder.ignored.size(), 1u);
  EXPECT_EQ(folder.ignored[0].why, "the folder is others may write it (mode 0777)");

  ::chmod(Keys().c_str(), 0755);
  // The mode is back to 0755, and the only accepted owner is an id other than the folder's real
  // one, so ownership is the only reason left.
  folder = LoadKeyFolder(Keys(), {static_cast<std::uint32_t>(::geteuid()) + 1});
  EXPECT_TRUE(folder.keys.empty());
  ASSERT_EQ(folder.ignored.size(), 1u);
  EXPECT_EQ(folder.ignored[0].why, "the folder is owned by user " + std::to_string(::geteuid()) +
                                       ", not by the administrator");

  // A missing folder is not an error: it is reported as absent, with nothing in the ignored list.
  folder = LoadKeyFolder(Path("no-such-folder"), {0});
  EXPECT_FALSE(folder.present);
  EXPECT_TRUE(folder.keys.empty());
  EXPECT_TRUE(folder.ignored.empty());
}

// The strict side is "true" for requiring signatures but "false" for allowing users' keys, so
// unreadable values give opposite results for the two settings.
TEST(SigningPolicy, ReadsSettingsAndTakesTheStrictSideOfWhatItCannotRead) {
  struct Case {
    const char* text;
    bool required;
    bool userKeys;
    std::vector<std::string> notes;
  };
  // The rows cover the defaults, comments, and spaces, letter case and a carriage return around
  // values. An unreadable value of a known setting turns strict, while an unknown name or a line
  // without "=" leaves the defaults and only adds a note with its line number.
  const Case cases[] = {
      {"", false, true, {}},
      {"# site policy\nRequireSignedImages=true\nAllowUserKeys=false\n", true, false, {}},
      {"  RequireSignedImages = Yes \r\nAllowUserKeys=1\n", true, true, {}},
      {"RequireSignedImages=perhaps\nAllowUserKeys=maybe\n",
       true,
       false,
       {"line 1: RequireSignedImages is not true or false; taken as true",
        "line 2: AllowUserKeys is not true or false; taken as false"}},
      {"RequireSigned=true\nrequire\n",
       false,
       true,
       {"line 1: unknown setting RequireSigned", "line 2: not Name=value"}},
  };
  for (const auto& c : cases) {
    const Policy policy = ParsePolicy(c.text, "p.conf");
    EXPECT_EQ(policy.requireSignedImages, c.required) << c.text;
    EXPECT_EQ(policy.allowUserKeys, c.userKeys) << c.text;
    EXPECT_EQ(policy.notes, c.notes) << c.text;
  }
}

TEST_F(SigningTest, PolicyFileMissingIsTheDefaultsUnreadableIsStrict) {
  const Policy missing = ReadPolicyFile(Path("none.conf"));
  EXPECT_FALSE(missing.requireSignedImages);
  EXPECT_TRUE(missing.source.empty());

  // A folder under the file's name exists but cannot be read as a file, which needs no permission
  // tricks and so works for root too.
  fs::create_directory(Path("folder.conf"));
  const Policy unreadable = ReadPolicyFile(Path("folder.conf"));
  EXPECT_TRUE(unreadable.requireSignedImages);
  EXPECT_FALSE(unreadable.allowUserKeys);
  EXPECT_EQ(unreadable.notes.size(), 1u);

  const Policy written = ReadPolicyFile(WriteFile(Path("p.conf"), "RequireSignedImages=true\n"));
  EXPECT_TRUE(written.requireSignedImages);
  // The source is set once a file has been read, whereas the missing file above leaves it empty.
  EXPECT_EQ(written.source, Path("p.conf"));
}

}  // namespace
}  // namespace brennor_signing
