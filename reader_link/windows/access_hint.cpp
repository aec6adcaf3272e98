#include "reader_link/discovery.h"

namespace reader_link {

// Windows refuses a HID device that another program holds open without sharing it.
std::string PermissionDeniedHint(const std::string& node) {
  return "Permission denied: " + node +
         " belongs to a reader but cannot be opened; close any other program that uses the "
         "reader, or plug the reader in again.";
}

}  // namespace reader_link
