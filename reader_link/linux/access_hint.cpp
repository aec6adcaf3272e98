/*
 * Words the advice for a reader's device node this user may not open.
 */
#include "reader_link/discovery.h"

namespace reader_link {

// Never checks access itself; `node` goes into the text unchanged.
std::string PermissionDeniedHint(const std::string& node) {
  return "Permission denied: " + node +
         " belongs to a reader but cannot be opened by this user; install the udev rules "
         "(60-tavrix-brennor.rules) and plug the reader in again.";
}

}  // namespace reader_link
