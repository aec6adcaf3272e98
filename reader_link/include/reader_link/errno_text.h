#pragma once

#include <string>

namespace reader_link {

// The system's words for an errno value ("Broken pipe"). Safe from any thread, unlike
// strerror: every program and tool here says an errno this way.
std::string ErrnoText(int code);

}  // namespace reader_link
