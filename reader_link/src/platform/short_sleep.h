#pragma once

// Short sleeps that end close to their deadline, on the platform's timer. Each platform folder
// (linux/, windows/) defines these; the build compiles only one.

#include <chrono>

namespace reader_link::platform {

using Clock = std::chrono::steady_clock;

// Called once per precise sleeper: lets short sleeps end close to their deadline.
void PrepareShortSleeps();

// Sleeps until shortly before `wake` (in a pause that began at `start`) on the system's
// timer and returns how late its wake-up was, not negative. Zero without sleeping when there
// is nothing to sleep.
std::chrono::nanoseconds SleepBefore(Clock::time_point start, Clock::time_point wake);

}  // namespace reader_link::platform
