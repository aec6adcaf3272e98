/*
 * Holds public keys and checks signatures with OpenSSL. ImportPublicKey turns PEM text into a
 * KeyHandle once, refusing key types and sizes that are not taken, and VerifySha256 then uses that
 * handle for as many images as needed. Because the limits are applied at import, verification does
 * not repeat them.
 */
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "../src/platform.h"

namespace brennor_signing {

// Owns the key and frees it; freeing null is allowed, so a handle whose import failed needs no
// special case. Keep it behind the shared_ptr: a copied struct would free the same key twice.
struct KeyHandle {
  EVP_PKEY* key = nullptr;
  ~KeyHandle() { EVP_PKEY_free(key); }
};

namespace platform {

// `why` may be null, but `description` must point to a string; it is written only on success.
std::shared_ptr<const KeyHandle> ImportPublicKey(std::span<const std::uint8_t> pem,
                                                 std::string* description, std::string* why) {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return std::shared_ptr<const KeyHandle>();
  };
  // The BIO reads the caller's bytes in place, so `pem` must stay alive until it is freed.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return fail("out of memory");
  auto handle = std::make_shared<KeyHandle>();
  // Only a "PUBLIC KEY" block: a private key or a certificate is not what the folder takes.
  handle->key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  // Freed before the result is looked at, so none of the returns below leaks it.
  BIO_free(bio);
  if (handle->key == nullptr) return fail("not a PEM public key");
  const int bits = EVP_PKEY_get_bits(handle->key);
  if (EVP_PKEY_is_a(handle->key, "RSA")) {
    if (bits < 2048) {
      return fail("an RSA key of " + std::to_string(bits) + " bits; 2048 or more are needed");
    }
    *description = "RSA " + std::to_string(bits) + " bits";
    return handle;
  }
  if (EVP_PKEY_is_a(handle->key, "EC")) {
    char curve[64] = {};
    std::size_t length = 0;
    // OpenSSL names P-256 "prime256v1". The buffer starts zeroed, so a failed query can be
    // reported as "unknown".
    if (EVP_PKEY_get_utf8_string_param(handle->key, "group", curve, sizeof curve, &length) != 1 ||
        std::string(curve) != "prime256v1") {
      return fail(std::string("an ECDSA key on curve ") + (curve[0] ? curve : "unknown") +
                  "; only P-256 is taken");
    }
    *description = "ECDSA P-256";
    return handle;
  }
  return fail("neither an ECDSA P-256 nor an RSA key");
}

bool VerifySha256(const KeyHandle& key, std::span<const std::uint8_t> data,
                  std::span<const std::uint8_t> signature) {
  if (signature.empty()) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return false;
  EVP_PKEY_CTX* keyContext = nullptr;
  // keyContext belongs to `context` and goes with it; it must not be freed separately.
  bool ok = EVP_DigestVerifyInit(context, &keyContext, EVP_sha256(), nullptr, key.key) == 1;
  // RSA keys verify PKCS #1 v1.5 only, whatever the library's default.
  if (ok && EVP_PKEY_is_a(key.key, "RSA")) {
    ok = EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1;
  }
  // Compared with 1 because errors may come back negative, which would count as true.
  ok = ok &&
       EVP_DigestVerify(context, signature.data(), signature.size(), data.data(), data.size()) == 1;
  EVP_MD_CTX_free(context);
  return ok;
}

}  // namespace platform
}  // namespace brennor_signing
