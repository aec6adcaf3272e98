#pragma once

// What the shared signature code asks of the platform it is built for; linux/ and windows/
// each define all of it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "brennor_signing/signatures.h"

namespace brennor_signing::platform {

// Imports a public key from its PEM SubjectPublicKeyInfo: ECDSA P-256 or RSA of 2048 bits
// or more. Null with `why` for anything else; `description` says what the key is.
std::shared_ptr<const KeyHandle> ImportPublicKey(std::span<const std::uint8_t> pem,
                                                 std::string* description, std::string* why);

// True when `signature` (DER, as the standard tool writes it) is the key's signature over the
// SHA-256 of `data`: ECDSA, or RSA with PKCS #1 v1.5 padding.
bool VerifySha256(const KeyHandle& key, std::span<const std::uint8_t> data,
                  std::span<const std::uint8_t> signature);

// One file of the key folder as found: its bytes when it may be trusted, else why not.
struct FolderFile {
  std::string name;
  std::string path;
  std::vector<std::uint8_t> bytes;
  std::string why;  // empty: `bytes` hold the file
};
// Lists the folder's files (not "." and ".."); `folderWhy` set, and no files, when the folder
// itself may not be trusted; `present` false when there is no folder.
std::vector<FolderFile> ReadKeyFolder(const std::string& folder,
                                      const std::vector<std::uint32_t>& owners, bool* present,
                                      std::string* folderWhy);

std::string SystemKeyFolder();
Policy SystemPolicy();

}  // namespace brennor_signing::platform
