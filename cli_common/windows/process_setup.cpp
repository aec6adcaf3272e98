#include <clocale>

#include "cli_common/cli_session.h"

namespace cli_common {

void UseEnvironmentLocale() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) std::setlocale(LC_CTYPE, ".UTF-8");
}

// A closed pipe is a failed write on Windows, never a signal.
void KeepRunningWhenOutputCloses() {}

}  // namespace cli_common
