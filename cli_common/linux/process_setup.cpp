#include <langinfo.h>

#include <clocale>
#include <csignal>
#include <cstring>

#include "cli_common/cli_session.h"

namespace cli_common {

void UseEnvironmentLocale() {
  const char* chosen = std::setlocale(LC_CTYPE, "");
  // An unset or plain ASCII environment (the C locale) cannot carry a name like "carte é".
  const char* codeset = chosen != nullptr ? nl_langinfo(CODESET) : nullptr;
  if (codeset == nullptr || std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

void KeepRunningWhenOutputCloses() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace cli_common
