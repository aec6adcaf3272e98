#include <windows.h>

#include <cstdio>
#include <iostream>

#include "brennor_view.h"
#include "cli_common/backends.h"
#include "ui_common/window_args.h"

int main(int argc, char** argv) {
  // A window program has no console of its own; started from a terminal, its usage and notes
  // still go there.
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
  cli_common::LinkOptions options;
  if (const int code = ui_common::ParseWindowArguments(
          argc, argv, "brennor", "update a simulated reader instead of the attached ones", options);
      code >= 0) {
    return code;
  }
  const auto backends = cli_common::MakeBackends(options, std::cerr);
  brennor_win32::BrennorView view(GetModuleHandleW(nullptr), backends->hid(), backends->pcsc(),
                                  backends->sleeper());
  view.Run();
  return 0;
}
