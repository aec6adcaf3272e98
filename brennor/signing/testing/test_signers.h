#pragma once
// Keys made when a test runs (never kept in the tree) and the signatures they make, as the
// standard tool makes them: DER over the SHA-256 of the whole file.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brennor_signing::testing {

enum class KeyKind { kEcP256, kRsa2048, kRsa1024, kEcP384 };

class TestSigner {
 public:
  explicit TestSigner(KeyKind kind);
  ~TestSigner();
  TestSigner(const TestSigner&) = delete;
  TestSigner& operator=(const TestSigner&) = delete;

  // The public key as a PEM SubjectPublicKeyInfo.
  std::string PublicPem() const;
  std::vector<std::uint8_t> Sign(std::span<const std::uint8_t> data) const;

 private:
  struct Key;
  std::unique_ptr<Key> key_;
};

// One signer of each kind, made once per test program: RSA keys take a while to make.
struct Signers {
  TestSigner ec{KeyKind::kEcP256};
  TestSigner rsa{KeyKind::kRsa2048};
  TestSigner other{KeyKind::kEcP256};
  TestSigner rsa1024{KeyKind::kRsa1024};
  TestSigner p384{KeyKind::kEcP384};
};
const Signers& SharedSigners();

// Writes `text` to `path` with `mode`; returns the path.
std::string WriteFile(const std::string& path, std::span<const std::uint8_t> bytes,
                      unsigned mode = 0644);
std::string WriteFile(const std::string& path, const std::string& text, unsigned mode = 0644);

}  // namespace brennor_signing::testing
