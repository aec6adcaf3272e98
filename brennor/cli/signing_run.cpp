/*
 * Builds one Trust from a policy, a key folder and the user's key files, then uses it to judge an
 * image's signature or to describe the signing setup. LoadTrust fills the Trust, and the other
 * functions only read it. The session passed to JudgeSignature decides whether a judgement is
 * taken from a replay, computed and recorded, or just computed.
 */
#include "signing_run.h"

#include <ostream>

#include "reader_link/recording.h"
#include "reader_link/shown_text.h"

namespace brennor_cli {

using brennor_signing::SignatureCheck;

Trust LoadTrust(const std::string& folderPath, const brennor_signing::Policy& policy,
                const std::vector<std::string>& userKeyFiles) {
  Trust trust{policy, brennor_signing::LoadKeyFolder(folderPath), folderPath, {}};
  // Gathered in a second step because it reads the folder already stored in `trust`; until then
  // the ring is empty.
  trust.ring = brennor_signing::GatherKeys(trust.folder, userKeyFiles, policy);
  return trust;
}

void ReportIgnoredKeys(std::ostream& err, const Trust& trust) {
  for (const auto& ignored : trust.ring.ignored) {
    err << "brennor-cli: key file " << reader_link::EscapeForTerminal(ignored.path)
        << " ignored: " << ignored.why << '\n';
  }
}

std::optional<SignatureCheck> JudgeSignature(cli_common::Session* session,
                                             std::span<const std::uint8_t> image,
                                             const std::string& imagePath,
                                             const std::string& signaturePath, const Trust& trust) {
  if (reader_link::Replay* replay = session ? session->replay() : nullptr) {
    // The keys and policy of the recorded run's machine decided; this one's do not count.
    const auto words = replay->TakeIf(-1, "signature");
    if (!words) return std::nullopt;
    // Words that give no check fall through to the Take below instead of being returned as a
    // judgement.
    if (auto check = brennor_signing::SignatureOfWords(*words)) return check;
    replay->Take(-1, "signature as this program records it");  // ends the replay: it differs
  }
  const SignatureCheck check = brennor_signing::CheckSignature(
      image, brennor_signing::ReadSignature(imagePath, signaturePath), trust.ring, trust.policy);
  // The replay branch above looks for the same -1 and "signature" and parses the words back, so
  // the two branches must change together.
  if (reader_link::Recorder* recorder = session ? session->recorder() : nullptr) {
    recorder->Event(-1, "signature " + brennor_signing::SignatureWords(check));
  }
  return check;
}

std::vector<diagnostics::Check> SigningChecks(const Trust& trust) {
  using diagnostics::Status;
  std::vector<diagnostics::Check> checks;
  const auto& policy = trust.policy;
  // With both switches off and an empty source this reads "RequireSignedImages=false,
  // AllowUserKeys=false (no policy set: the defaults)".
  diagnostics::Check policyCheck{
      "Signing policy",
      Status::kOk,
      std::string("RequireSignedImages=") + (policy.requireSignedImages ? "true" : "false") +
          ", AllowUserKeys=" + (policy.allowUserKeys ? "true" : "false") +
          (policy.source.empty() ? " (no policy set: the defaults)"
                                 : " (from " + policy.source + ")"),
      {}};
  // Notes lower the line to a warning and are appended after "; ", so the values in force stay
  // visible.
  if (!policy.notes.empty()) {
    policyCheck.status = Status::kWarn;
    for (const auto& note : policy.notes) policyCheck.found += "; " + note;
    policyCheck.fix = "Correct the policy: each line Name=value, values true or false";
  }
  checks.push_back(policyCheck);

  // Names and paths go in as they are: the doctor's text and JSON output escape them each in
  // its own way.
  diagnostics::Check keys{"Trusted keys", Status::kOk, {}, {}};
  // Having no trusted key fails only when the policy requires signed images; otherwise the line
  // stays ok and just names the folder.
  if (trust.ring.trusted.empty()) {
    keys.found = "none in " + trust.folderPath;
    if (policy.requireSignedImages) {
      keys.status = Status::kFail;
      keys.fix =
          "Every image is refused: put the public key (PEM) of whoever signs images "
          "into " +
          trust.folderPath + ", writable by the administrator alone";
    }
  } else {
    for (const auto& key : trust.ring.trusted) {
      // An empty `found` marks the first key, so two keys read "a (..., ...), b (..., ...)" with
      // no leading comma.
      keys.found += (keys.found.empty() ? "" : ", ") + key.name + " (" + key.description + ", " +
                    key.path + ")";
    }
  }
  checks.push_back(keys);

  // Each ignored file gets its own warning after the two fixed lines: three ignored files give
  // five checks.
  for (const auto& ignored : trust.ring.ignored) {
    checks.push_back({"Ignored key file", Status::kWarn, ignored.path + ": " + ignored.why,
                      "Keep only PEM public keys (ECDSA P-256, or RSA of 2048 bits or more) "
                      "there, as regular files that the administrator alone may write"});
  }
  return checks;
}

}  // namespace brennor_cli
