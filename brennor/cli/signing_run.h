#pragma once
// What brennor-cli does with an image's signature: judging it once per run (or taking the
// recorded judgement in a replay), and what doctor says of the keys and the policy.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brennor_signing/signatures.h"
#include "cli_common/cli_session.h"
#include "diagnostics/checks.h"

namespace brennor_cli {

// The keys and policy a run judges by: the administrator's, and the user's key files.
struct Trust {
  brennor_signing::Policy policy;
  brennor_signing::KeyFolder folder;
  std::string folderPath;
  brennor_signing::KeyRing ring;
};
Trust LoadTrust(const std::string& folderPath, const brennor_signing::Policy& policy,
                const std::vector<std::string>& userKeyFiles);

// Names every key file the run ignored, and why, on `err`.
void ReportIgnoredKeys(std::ostream& err, const Trust& trust);

// Judges the signature of the image read from `imagePath` (or `signaturePath` when given). A
// recording keeps the judgement and a replay takes it from there; nullopt for a replay of a
// run recorded before images were judged, which judged nothing.
std::optional<brennor_signing::SignatureCheck> JudgeSignature(cli_common::Session* session,
                                                              std::span<const std::uint8_t> image,
                                                              const std::string& imagePath,
                                                              const std::string& signaturePath,
                                                              const Trust& trust);

// doctor's lines: the policy, the trusted keys, each key file ignored.
std::vector<diagnostics::Check> SigningChecks(const Trust& trust);

}  // namespace brennor_cli
