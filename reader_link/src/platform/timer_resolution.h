#pragma once

// The system timer's resolution. Each platform folder (linux/, windows/) defines these.

namespace reader_link::platform {

// Raises the system timer resolution to 1 ms; whether it was raised (and must be lowered).
bool RaiseTimerResolution();
void LowerTimerResolution();

}  // namespace reader_link::platform
