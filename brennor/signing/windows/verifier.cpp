// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "../src/platform.h"
#include "reader_link/recording.h"
#include "reader_link/hex_codec.h"
#include "reader_link/sha256.h"

namespace brennor_signing {

struct KeyHandle {
  BCRYPT_KEY_HANDLE key = nullptr;
  bool ecdsa = false;
  ~KeyHandle() {
    if (key != nullptr) BCryptDestroyKey(key);
  }
};

namespace platform {

namespace {

bool Succeeded(NTSTATUS status) {
  return status >= 0;
}

// Decodes one structure with its buffer from the system's allocator; null when it fails.
template <typename T>
struct Decoded {
  T* value = nullptr;
  ~Decoded() {
    if (value != nullptr) LocalFree(value);
  }
};

bool Decode(LPCSTR type, const std::uint8_t* bytes, DWORD length, void* into) {
  DWORD size = 0;
  return CryptDecodeObjectEx(X509_ASN_ENCODING, type, bytes, length, CRYPT_DECODE_ALLOC_FLAG,
                             nullptr, into, &size) != FALSE;
}

// The digest CNG signs, from the same CNG hashing the image's shown digest comes from.
std::optional<std::vector<std::uint8_t>> Sha256(std::span<const std::uint8_t> data) {
  // The codec reads the digest's lower-case hex as it is (a recording's hex words must not).
  std::vector<std::uint8_t> digest;
  if (!reader_link::HexCodec().HexTextToBytes(reader_link::Sha256Hex(data), digest) ||
      digest.size() != 32) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace

std::shared_ptr<const KeyHandle> ImportPublicKey(std::span<const std::uint8_t> pem,
                                                 std::string* description, std::string* why) {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return std::shared_ptr<const KeyHandle>();
  };
  const std::string text(reinterpret_cast<const char*>(pem.data()), pem.size());
  // Only a "PUBLIC KEY" block: a private key or a certificate is not what the folder takes.
  if (text.find("-----BEGIN PUBLIC KEY-----") == std::string::npos) {
    return fail("not a PEM public key");
  }
  DWORD derLength = 0;
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                            CRYPT_STRING_BASE64HEADER, nullptr, &derLength, nullptr, nullptr)) {
    return fail("not a PEM public key");
  }
  std::vector<BYTE> der(derLength);
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                            CRYPT_STRING_BASE64HEADER, der.data(), &derLength, nullptr, nullptr)) {
    return fail("not a PEM public key");
  }
  Decoded<CERT_PUBLIC_KEY_INFO> info;
  if (!Decode(X509_PUBLIC_KEY_INFO, der.data(), derLength, &info.value)) {
    return fail("not a PEM public key");
  }
  const std::string algorithm = info.value->Algorithm.pszObjId;
  auto handle = std::make_shared<KeyHandle>();
  if (algorithm == szOID_ECC_PUBLIC_KEY) {
    // The curve is the algorithm's parameter, an object identifier.
    Decoded<char*> curve;
    const auto& parameters = info.value->Algorithm.Parameters;
    std::string curveId;
    if (Decode(X509_OBJECT_IDENTIFIER, parameters.pbData, parameters.cbData, &curve.value)) {
      curveId = *curve.value;
    }
    if (curveId != szOID_ECC_CURVE_P256) {
      const std::string shown = curveId == szOID_ECC_CURVE_P384   ? "secp384r1"
                                : curveId == szOID_ECC_CURVE_P521 ? "secp521r1"
                                : curveId.empty()                 ? "unknown"
                                                                  : curveId;
      return fail("an ECDSA key on curve " + shown + "; only P-256 is taken");
    }
    handle->ecdsa = true;
    *description = "ECDSA P-256";
  } else if (algorithm == szOID_RSA_RSA) {
    *description = "RSA";
  } else {
    return fail("neither an ECDSA P-256 nor an RSA key");
  }
  if (!CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING, info.value, 0, nullptr, &handle->key)) {
    return fail("a public key the system cannot import");
  }
  if (!handle->ecdsa) {
    // The modulus's length from the key itself (Wine's CNG answers no length property).
    Decoded<BYTE> blob;
    const auto& key = info.value->PublicKey;
    if (!Decode(RSA_CSP_PUBLICKEYBLOB, key.pbData, key.cbData, &blob.value)) {
      return fail("an RSA key whose length cannot be read");
    }
    const auto* rsa = reinterpret_cast<const RSAPUBKEY*>(blob.value + sizeof(PUBLICKEYSTRUC));
    const DWORD bits = rsa->bitlen;
    if (bits < 2048) {
      return fail("an RSA key of " + std::to_string(bits) + " bits; 2048 or more are needed");
    }
    *description = "RSA " + std::to_string(bits) + " bits";
  }
  return handle;
}

bool VerifySha256(const KeyHandle& key, std::span<const std::uint8_t> data,
                  std::span<const std::uint8_t> signature) {
  if (signature.empty()) return false;
  auto digest = Sha256(data);
  if (!digest) return false;
  if (!key.ecdsa) {
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    return Succeeded(BCryptVerifySignature(key.key, &padding, digest->data(),
                                           static_cast<ULONG>(digest->size()),
                                           const_cast<PUCHAR>(signature.data()),
                                           static_cast<ULONG>(signature.size()), BCRYPT_PAD_PKCS1));
  }
  // The standard tool writes DER SEQUENCE { r, s }; CNG takes r || s, each 32 bytes big-endian.
  Decoded<CERT_ECC_SIGNATURE> decoded;
  if (!Decode(X509_ECC_SIGNATURE, signature.data(), static_cast<DWORD>(signature.size()),
              &decoded.value)) {
    return false;
  }
  std::uint8_t raw[64] = {};
  const CRYPT_UINT_BLOB* parts[2] = {&decoded.value->r, &decoded.value->s};
  for (int i = 0; i < 2; ++i) {
    const CRYPT_UINT_BLOB& part = *parts[i];
    // Little-endian as decoded; leading zeros beyond 32 bytes are allowed, anything else not.
    for (DWORD k = 32; k < part.cbData; ++k) {
      if (part.pbData[k] != 0) return false;
    }
    for (DWORD k = 0; k < std::min<DWORD>(part.cbData, 32); ++k) {
      raw[i * 32 + 31 - k] = part.pbData[k];
    }
  }
  return Succeeded(BCryptVerifySignature(key.key, nullptr, digest->data(),
                                         static_cast<ULONG>(digest->size()), raw, sizeof raw, 0));
}

}  // namespace platform
}  // namespace brennor_signing
