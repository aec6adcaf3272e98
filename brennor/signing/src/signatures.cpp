/*
 * Reads keys, policy and signature files and decides whether an image may be written.
 * LoadKeyFolder and the user's key files feed GatherKeys, which sorts keys into trusted and
 * untrusted under the policy; CheckSignature then judges the image with that ring and the bytes
 * from ReadSignature. The resulting SignatureCheck is turned into text for people, for history
 * rows and for recordings, and SignatureOfWords reads the recorded form back. Key import,
 * verification and the system's places come from the platform code.
 */
#include "brennor_signing/signatures.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform.h"
#include "reader_link/recording.h"
#include "reader_link/regular_file.h"

namespace brennor_signing {

namespace {

// At most `limit` bytes of a regular file; nullopt when it cannot be read or is longer.
std::optional<std::vector<std::uint8_t>> ReadSmallFile(const std::string& path, std::size_t limit,
                                                       std::string* why) {
  reader_link::RegularFile file = reader_link::OpenRegularFile(path);
  if (!file) {
    if (why) *why = "cannot be read";
    return std::nullopt;
  }
  // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
  // exactly `limit` bytes is still taken.
  if (file.size > limit) {
    if (why) *why = "longer than " + std::to_string(limit) + " bytes";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size));
  // Shrinks to what was really read, so a short read leaves no zero bytes at the end.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.file.get()));
  return bytes;
}

// Dropping '\r' lets a file with Windows line ends read the same: "AllowUserKeys = no\r" gives the
// value "no". Text of blanks alone gives an empty string.
std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Taken by value because it is lowered in place, so "Yes" and "TRUE" count. An empty value is
// nullopt, not false.
std::optional<bool> BooleanOf(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (value == "true" || value == "yes" || value == "on" || value == "1") return true;
  if (value == "false" || value == "no" || value == "off" || value == "0") return false;
  return std::nullopt;
}

// The first key that verifies wins and gives its name; `signer` is left alone when none does. Each
// key needs a non-null handle, which ParsePublicKey ensures.
bool VerifiedBy(const std::vector<PublicKey>& keys, std::span<const std::uint8_t> image,
                std::span<const std::uint8_t> signature, std::string* signer) {
  for (const PublicKey& key : keys) {
    if (platform::VerifySha256(*key.handle, image, signature)) {
      if (signer) *signer = key.name;
      return true;
    }
  }
  return false;
}

}  // namespace

// The path stays empty here, since the bytes may come from anywhere; ReadKeyFile and LoadKeyFolder
// fill it in.
std::optional<PublicKey> ParsePublicKey(std::span<const std::uint8_t> pem, const std::string& name,
                                        std::string* why) {
  std::string description;
  auto handle = platform::ImportPublicKey(pem, &description, why);
  if (!handle) return std::nullopt;
  return PublicKey{name, {}, description, std::move(handle)};
}

std::string KeyNameOfFile(const std::string& path) {
  // By hand on the UTF-8 text: a path's own conversions would go through the code page.
  const auto slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // Only the last extension goes: "site.old.pem" is "site.old". A leading dot is kept, so ".pem"
  // does not become an empty name.
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return name;
}

std::optional<PublicKey> ReadKeyFile(const std::string& path, std::string* why) {
  const auto bytes = ReadSmallFile(path, kMaxKeyFileBytes, why);
  if (!bytes) return std::nullopt;
  auto key = ParsePublicKey(*bytes, KeyNameOfFile(path), why);
  if (key) key->path = path;
  return key;
}

KeyFolder LoadKeyFolder(const std::string& folder, const std::vector<std::uint32_t>& owners) {
  KeyFolder result;
  std::string folderWhy;
  const auto files = platform::ReadKeyFolder(folder, owners, &result.present, &folderWhy);
  // A reason against the folder itself rejects everything in it, and the folder is listed as the
  // one ignored entry. A folder that does not exist has no reason and no files, so the result is
  // empty with `present` false.
  if (!folderWhy.empty()) {
    result.ignored.push_back({folder, folderWhy});
    return result;
  }
  for (const auto& file : files) {
    if (!file.why.empty()) {
      result.ignored.push_back({file.path, file.why});
      continue;
    }
    std::string why;
    // Files are not chosen by extension: whatever does not parse as a key ends up in `ignored`
    // with the reason.
    auto key = ParsePublicKey(file.bytes, KeyNameOfFile(file.name), &why);
    if (!key) {
      result.ignored.push_back({file.path, why});
      continue;
    }
    key->path = file.path;
    result.keys.push_back(std::move(*key));
  }
  // The same folder lists the same way on every run.
  std::sort(result.keys.begin(), result.keys.end(),
            [](const PublicKey& a, const PublicKey& b) { return a.path < b.path; });
  std::sort(result.ignored.begin(), result.ignored.end(),
            [](const IgnoredKeyFile& a, const IgnoredKeyFile& b) { return a.path < b.path; });
  return result;
}

// Starts from the default policy and changes only what the lines name. A faulty line adds a note
// and the rest still count; when a setting appears twice, the later line holds.
Policy ParsePolicy(std::string_view text, const std::string& source) {
  Policy policy;
  policy.source = source;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Without a final newline `end` is npos and substr takes all that is left, so the last line is
    // not lost.
    const std::string line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank lines and comments are skipped, so the notes give the number an editor
    // shows.
    ++lineNumber;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const auto equals = line.find('=');
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    if (equals == std::string::npos) {
      policy.notes.push_back(where + "not Name=value");
      continue;
    }
    const std::string name = Trimmed(std::string_view(line).substr(0, equals));
    const std::string value = Trimmed(std::string_view(line).substr(equals + 1));
    // Names must match in case, unlike values: "allowuserkeys=no" is noted as unknown and changes
    // nothing. The pointer lets both settings share the code below.
    bool* setting = name == "RequireSignedImages" ? &policy.requireSignedImages
                    : name == "AllowUserKeys"     ? &policy.allowUserKeys
                                                  : nullptr;
    if (setting == nullptr) {
      policy.notes.push_back(where + "unknown setting " + name);
      continue;
    }
    // For an unreadable value the pointer comparison below picks the strict side:
    // "RequireSignedImages=maybe" becomes true, "AllowUserKeys=maybe" becomes false.
    const auto flag = BooleanOf(value);
    // A value nobody can read must not weaken the policy: take the strict side.
    *setting = flag ? *flag : setting == &policy.requireSignedImages;
    if (!flag)
      policy.notes.push_back(where + name + " is not true or false; taken as " +
                             (*setting ? "true" : "false"));
  }
  return policy;
}

Policy ReadPolicyFile(const std::string& path) {
  std::error_code error;
  // Only a file known to be missing gives the defaults. If the question itself fails, `error` is
  // set and the read below decides, ending in the strict policy if it fails too.
  if (!std::filesystem::exists(std::filesystem::u8path(path), error) && !error) return Policy{};
  std::string why;
  const auto bytes = ReadSmallFile(path, kMaxKeyFileBytes, &why);
  if (!bytes) {
    Policy strict;
    strict.requireSignedImages = true;
    strict.allowUserKeys = false;
    strict.source = path;
    strict.notes.push_back("the file " + why + "; the strict policy holds");
    return strict;
  }
  return ParsePolicy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                     path);
}

std::string SystemKeyFolder() {
  return platform::SystemKeyFolder();
}

Policy SystemPolicy() {
  return platform::SystemPolicy();
}

KeyRing GatherKeys(const KeyFolder& folder, const std::vector<std::string>& userKeyFiles,
                   const Policy& policy) {
  KeyRing ring;
  // The folder's keys come first, so when a user's file holds the same key, the signer is reported
  // under the folder's name.
  ring.trusted = folder.keys;
  ring.ignored = folder.ignored;
  for (const auto& path : userKeyFiles) {
    std::string why;
    auto key = ReadKeyFile(path, &why);
    if (!key) {
      ring.ignored.push_back({path, why});
    } else if (policy.allowUserKeys) {
      ring.trusted.push_back(std::move(*key));
    } else {
      // Kept although not trusted, so that CheckSignature can tell a signature by this key from a
      // mismatch. It is also listed as ignored, to show why it did not count.
      ring.untrusted.push_back(std::move(*key));
      ring.ignored.push_back({path, "the policy allows no keys but the administrator's"});
    }
  }
  return ring;
}

std::string DefaultSignaturePath(const std::string& imagePath) {
  // Added after the extension, not in its place: "reader.bin" has "reader.bin.sig".
  return imagePath + ".sig";
}

std::optional<std::vector<std::uint8_t>> ReadSignature(const std::string& imagePath,
                                                       const std::string& explicitPath) {
  const std::string path = explicitPath.empty() ? DefaultSignaturePath(imagePath) : explicitPath;
  if (explicitPath.empty()) {
    std::error_code error;
    // Does not follow links, so a link that leads nowhere still counts as a signature file and is
    // read as empty, not taken for an unsigned image.
    const auto status = std::filesystem::symlink_status(std::filesystem::u8path(path), error);
    if (error || status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  }
  auto bytes = ReadSmallFile(path, kMaxSignatureBytes, nullptr);
  // Empty is not the same as nullopt: CheckSignature takes it for a signature that fails, so an
  // unreadable file or a missing explicit one is refused even where unsigned images are allowed.
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

std::string RecordedSignatureState(const SignatureCheck& check) {
  if (check.state == SignatureState::kGood) return "good, signed by " + check.signer;
  return "none";
}

SignatureCheck CheckSignature(std::span<const std::uint8_t> image,
                              const std::optional<std::vector<std::uint8_t>>& signature,
                              const KeyRing& keys, const Policy& policy) {
  SignatureCheck check;
  using reader_link::FailureKind;
  using reader_link::Outcome;
  if (!signature) {
    if (policy.requireSignedImages) {
      check.outcome = Outcome::Failure(FailureKind::kBadInput, kMsgUnsignedRefused);
    }
    // The state is kNone whether or not the policy refused; only `outcome` tells the two apart.
    return check;
  }
  if (VerifiedBy(keys.trusted, image, *signature, &check.signer)) {
    check.state = SignatureState::kGood;
    return check;
  }
  // Which key made a signature cannot be read from it: a key the run knows but does not trust,
  // or no trusted key at all, says "not trusted"; against trusted keys it is a mismatch.
  if (keys.trusted.empty() || VerifiedBy(keys.untrusted, image, *signature, nullptr)) {
    check.state = SignatureState::kUntrusted;
    check.outcome = Outcome::Failure(FailureKind::kBadInput, kMsgKeyNotTrusted);
  } else {
    check.state = SignatureState::kMismatch;
    check.outcome = Outcome::Failure(FailureKind::kBadInput, kMsgSignatureMismatch);
  }
  return check;
}

std::string SignatureLine(const SignatureCheck& check) {
  switch (check.state) {
    case SignatureState::kGood:
      return "Signature: good, signed by " + check.signer;
    case SignatureState::kNone:
      return "Signature: none";
    // Mismatch and untrusted give an empty line, which SignatureSummary relies on to show the
    // refusal alone.
    default:
      return {};
  }
}

std::string SignatureSummary(const SignatureCheck& check) {
  const std::string line = SignatureLine(check);
  if (check.outcome.ok) return line;
  // An unsigned image the policy refuses has both parts: "Signature: none", then the refusal on a
  // second line.
  return line.empty() ? check.outcome.message : line + "\n" + check.outcome.message;
}

std::string SignatureWords(const SignatureCheck& check) {
  switch (check.state) {
    case SignatureState::kGood:
      // Escaped so that a name with a space stays one word; SignatureOfWords takes exactly two
      // words for a good signature.
      return "good " + reader_link::EscapeBytes(check.signer);
    case SignatureState::kNone:
      return check.outcome.ok ? "none" : "none refused";
    case SignatureState::kMismatch:
      return "mismatch";
    case SignatureState::kUntrusted:
      return "untrusted";
  }
  return {};
}

// The reverse of SignatureWords. The words carry no message, so each refusal is rebuilt with the
// same kind and text that CheckSignature gives. The number of words must match as well, so
// "mismatch" followed by anything is nullopt.
std::optional<SignatureCheck> SignatureOfWords(const std::vector<std::string>& words) {
  using reader_link::FailureKind;
  using reader_link::Outcome;
  SignatureCheck check;
  if (words.size() == 1 && words[0] == "none") return check;
  if (words.size() == 2 && words[0] == "none" && words[1] == "refused") {
    check.outcome = Outcome::Failure(FailureKind::kBadInput, kMsgUnsignedRefused);
    return check;
  }
  if (words.size() == 2 && words[0] == "good") {
    auto signer = reader_link::UnescapeBytes(words[1]);
    // A name that cannot be unescaped makes the whole event unreadable, rather than good with a
    // wrong signer.
    if (!signer) return std::nullopt;
    check.state = SignatureState::kGood;
    check.signer = std::move(*signer);
    return check;
  }
  if (words.size() == 1 && words[0] == "mismatch") {
    check.state = SignatureState::kMismatch;
    check.outcome = Outcome::Failure(FailureKind::kBadInput, kMsgSignatureMismatch);
    return check;
  }
  if (words.size() == 1 && words[0] == "untrusted") {
    check.state = SignatureState::kUntrusted;
    check.outcome = Outcome::Failure(FailureKind::kBadInput, kMsgKeyNotTrusted);
    return check;
  }
  return std::nullopt;
}

}  // namespace brennor_signing
