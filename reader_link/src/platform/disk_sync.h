#pragma once

// Making written bytes durable. Each platform folder (linux/, windows/) defines this.

#include <cstdio>

namespace reader_link::platform {

// Makes the written bytes durable before the rename; 0 or the errno of the failure.
int SyncToDisk(std::FILE* file);

}  // namespace reader_link::platform
