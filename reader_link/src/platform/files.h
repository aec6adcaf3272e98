#pragma once

// Opening files as the platform tells them apart and replaces them. Each platform folder
// (linux/, windows/) defines these.

#include <string>

#include "reader_link/regular_file.h"

namespace reader_link::platform {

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

}  // namespace reader_link::platform
