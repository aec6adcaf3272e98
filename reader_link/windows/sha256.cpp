// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <stdexcept>

#include "platform/digest.h"

namespace reader_link::platform {

namespace {

bool Succeeded(NTSTATUS status) {
  return status >= 0;
}

// One hash object per call: opening the provider is cheap next to hashing an image, and no
// handle outlives the call.
bool HashWithCng(std::span<const std::uint8_t> data, std::array<std::uint8_t, 32>& digest) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return false;
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = Succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  // BCryptHashData takes a ULONG length: feed larger inputs in pieces.
  std::size_t done = 0;
  while (ok && done < data.size()) {
    const auto piece = static_cast<ULONG>(std::min<std::size_t>(data.size() - done, 1u << 30));
    ok = Succeeded(BCryptHashData(hash, const_cast<PUCHAR>(data.data() + done), piece, 0));
    done += piece;
  }
  ok = ok && Succeeded(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok;
}

}  // namespace

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> digest{};
  if (!HashWithCng(data, digest)) {
    throw std::runtime_error("SHA-256 is not available from CNG");
  }
  return digest;
}

}  // namespace reader_link::platform
