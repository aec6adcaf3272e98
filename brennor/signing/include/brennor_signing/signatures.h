#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader_link/outcome.h"

// Who may have made an image: detached signatures over the whole image file, checked against
// public keys the administrator trusts, under the administrator's policy.
namespace brennor_signing {

inline constexpr std::string_view kMsgSignatureMismatch = "Signature does not match the image";
inline constexpr std::string_view kMsgKeyNotTrusted = "Signed by a key that is not trusted";
inline constexpr std::string_view kMsgUnsignedRefused =
    "Unsigned image refused: the policy requires a signature";

// The largest signature file read: an RSA signature of 8192 bits is 1024 bytes.
inline constexpr std::size_t kMaxSignatureBytes = 2048;
// The largest key file read.
inline constexpr std::size_t kMaxKeyFileBytes = 65536;

// A public key the platform's cryptography holds; only the platform's code looks inside.
struct KeyHandle;

struct PublicKey {
  std::string name;         // the key file's name without its extension
  std::string path;         // where it was read
  std::string description;  // "ECDSA P-256", "RSA 3072 bits"
  std::shared_ptr<const KeyHandle> handle;
};

// A key file that was not taken, and why.
struct IgnoredKeyFile {
  std::string path;
  std::string why;
};

// A PEM SubjectPublicKeyInfo of an ECDSA P-256 or an RSA key of 2048 bits or more; otherwise
// nullopt with `why` set.
std::optional<PublicKey> ParsePublicKey(std::span<const std::uint8_t> pem, const std::string& name,
                                        std::string* why);

// The key's name as the file's name gives it: "site.pem" is "site".
std::string KeyNameOfFile(const std::string& path);

// Reads one key file named on the command line (a user's key): no ownership rules.
std::optional<PublicKey> ReadKeyFile(const std::string& path, std::string* why);

// The keys of an administrator's folder. A folder or key file that others may write, a link,
// anything but a regular file, or a file that holds no supported key is ignored with its reason.
// `owners` are the accounts allowed to own the folder and its files (Linux: user ids; empty:
// the platform's administrators).
struct KeyFolder {
  std::vector<PublicKey> keys;
  std::vector<IgnoredKeyFile> ignored;
  bool present = false;  // the folder exists
};
KeyFolder LoadKeyFolder(const std::string& folder, const std::vector<std::uint32_t>& owners = {});

// The administrator's policy. A value that cannot be read is taken at its strict setting.
struct Policy {
  bool requireSignedImages = false;
  bool allowUserKeys = true;
  std::string source;              // where it came from, for doctor; empty: the defaults
  std::vector<std::string> notes;  // lines or values that were not understood
};
// The policy file's text: "Name=value" lines, '#' comments; true/false, yes/no, on/off, 1/0.
Policy ParsePolicy(std::string_view text, const std::string& source);
// A missing file is the defaults; one that cannot be read is the strict policy.
Policy ReadPolicyFile(const std::string& path);

// The places fixed when the program was built (the Windows policy lives in the registry).
std::string SystemKeyFolder();
Policy SystemPolicy();

// Every key a run may meet: those it trusts and those it knows but does not trust (a user's
// key the policy forbids), with what was ignored and why.
struct KeyRing {
  std::vector<PublicKey> trusted;
  std::vector<PublicKey> untrusted;
  std::vector<IgnoredKeyFile> ignored;
};
// The system folder's keys and the user's key files under `policy`.
KeyRing GatherKeys(const KeyFolder& folder, const std::vector<std::string>& userKeyFiles,
                   const Policy& policy);

// The signature file beside an image: PATH.sig.
std::string DefaultSignaturePath(const std::string& imagePath);

// A signature file's bytes; nullopt when there is none. `explicitPath` set: that file, which
// must be there; otherwise the image's PATH.sig when it exists. A file that exists but cannot
// be read, or is too long for a signature, is read as empty (it matches no image).
std::optional<std::vector<std::uint8_t>> ReadSignature(const std::string& imagePath,
                                                       const std::string& explicitPath);

enum class SignatureState { kNone, kGood, kMismatch, kUntrusted };

struct SignatureCheck {
  SignatureState state = SignatureState::kNone;
  std::string signer;  // the trusted key's name when good
  // Ok when the image may be written; otherwise the refusal (kBadInput).
  reader_link::Outcome outcome = reader_link::Outcome::Success({});
};

// Judges the image's signature: good when a trusted key verifies it; untrusted when only a
// key the run does not trust does, or no key is trusted at all; otherwise a mismatch. An
// image without a signature may be written unless the policy requires one.
// The signature state a history row keeps: "good, signed by NAME" for a good signature,
// otherwise "none" (an image refused for its signature is never written).
std::string RecordedSignatureState(const SignatureCheck& check);

SignatureCheck CheckSignature(std::span<const std::uint8_t> image,
                              const std::optional<std::vector<std::uint8_t>>& signature,
                              const KeyRing& keys, const Policy& policy);

// "Signature: good, signed by NAME" or "Signature: none"; empty for a refused signature (the
// refusal says it).
std::string SignatureLine(const SignatureCheck& check);

// What the windows show of a check beside the digest: the line above, or the refusal, or both
// for an unsigned image the policy refuses.
std::string SignatureSummary(const SignatureCheck& check);

// The check as the words of a recording's event ("good NAME", "none", "none refused",
// "mismatch", "untrusted"; the name escaped as a recording's word), and back.
std::string SignatureWords(const SignatureCheck& check);
std::optional<SignatureCheck> SignatureOfWords(const std::vector<std::string>& words);

}  // namespace brennor_signing
