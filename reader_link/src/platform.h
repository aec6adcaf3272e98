#pragma once

// What the shared reader-link code asks of the platform it is built for. Each platform folder
// (linux/, windows/) defines all of it; the build compiles only one.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "reader_link/regular_file.h"

namespace reader_link::platform {

using Clock = std::chrono::steady_clock;

// Called once per precise sleeper: lets short sleeps end close to their deadline.
void PrepareShortSleeps();

// Sleeps until shortly before `wake` (in a pause that began at `start`) on the system's
// timer and returns how late its wake-up was, not negative. Zero without sleeping when there
// is nothing to sleep.
std::chrono::nanoseconds SleepBefore(Clock::time_point start, Clock::time_point wake);

// Raises the system timer resolution to 1 ms; whether it was raised (and must be lowered).
bool RaiseTimerResolution();
void LowerTimerResolution();

// OpenRegularFile, as the platform tells a regular file from anything else.
RegularFile OpenRegularFile(const std::string& path);

// A new, empty file with a short random name beside the file `path` finally names, ready to be
// written and renamed over it; or, where a rename would change the file's owner or group,
// break its hard links or is not allowed in its folder, the file itself, to be written in
// place.
struct Replacement {
  FileHandle file;        // null on failure
  std::string temporary;  // the new file's path; empty when written in place
  std::string target;     // the file to replace, links followed
  std::string error;      // why there is no file
  bool inPlace = false;   // `file` is the target itself, opened for writing, not cut short
};
Replacement OpenReplacement(const std::string& path);

// SHA-256 from the system's own cryptography library (libcrypto, CNG). Throws when the system
// offers none: a wrong digest must never be shown as an image's.
std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data);

// Makes the written bytes durable before the rename; 0 or the errno of the failure.
int SyncToDisk(std::FILE* file);

}  // namespace reader_link::platform
