/*
 * Generates key pairs with libcrypto, exports their public halves as PEM and signs bytes with the
 * private halves. The constructor throws when no key comes out, so export and signing use the key
 * unchecked. The shared set is built on its first use, and the file writers put keys and
 * signatures on disk with an exact mode.
 */
#include "test_signers.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace brennor_signing::testing {

struct TestSigner::Key {
  EVP_PKEY* key = nullptr;
  ~Key() { EVP_PKEY_free(key); }
};

TestSigner::TestSigner(KeyKind kind) : key_(std::make_unique<Key>()) {
  switch (kind) {
    case KeyKind::kEcP256:
      key_->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
      break;
    case KeyKind::kEcP384:
      key_->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384");
      break;
    case KeyKind::kRsa2048:
      // The call is variadic and reads the RSA size as a size_t, so a plain int literal could have
      // the wrong width.
      key_->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(2048));
      break;
    case KeyKind::kRsa1024:
      key_->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(1024));
      break;
  }
  if (key_->key == nullptr) throw std::runtime_error("libcrypto made no test key");
}

// Defined where Key is complete, since unique_ptr cannot delete the type the header only declares.
TestSigner::~TestSigner() = default;

std::string TestSigner::PublicPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key_->key);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // The memory belongs to the BIO and has no terminator, so it is copied by length before the BIO
  // is freed.
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return pem;
}

std::vector<std::uint8_t> TestSigner::Sign(std::span<const std::uint8_t> data) const {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::size_t length = 0;
  std::vector<std::uint8_t> signature;
  // The call with a null output gives the largest possible length; the second call sets the real
  // one, which is often shorter for DER-encoded ECDSA.
  if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_->key) == 1 &&
      EVP_DigestSign(context, nullptr, &length, data.data(), data.size()) == 1) {
    signature.resize(length);
    if (EVP_DigestSign(context, signature.data(), &length, data.data(), data.size()) != 1) {
      // An emptied signature leads to the throw below, after the context is freed.
      length = 0;
    }
    signature.resize(length);
  }
  EVP_MD_CTX_free(context);
  if (signature.empty()) throw std::runtime_error("libcrypto made no test signature");
  return signature;
}

const Signers& SharedSigners() {
  static const Signers signers;
  return signers;
}

std::string WriteFile(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode) {
  // The temporary stream closes at the end of this statement, so the bytes are written before
  // chmod, which sets the mode regardless of the umask.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ::chmod(path.c_str(), mode);
  return path;
}

std::string WriteFile(const std::string& path, const std::string& text, unsigned mode) {
  return WriteFile(path,
                   std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                 text.size()),
                   mode);
}

}  // namespace brennor_signing::testing
