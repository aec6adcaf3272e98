#include <windows.h>

#include <cstdio>

#include "program_backends.h"
#include "reader_link/sleeper.h"
#include "tavrix_view.h"
#include "ui_common/window_args.h"

int main(int argc, char** argv) {
  // A window program has no console of its own; started from a terminal, its usage and notes
  // still go there.
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
  bool simulate = false;
  if (const int code = ui_common::ParseWindowArguments(
          argc, argv, "tavrix", "work with a simulated reader instead of the attached ones",
          simulate);
      code >= 0) {
    return code;
  }
  const std::unique_ptr<reader_link::HidBackend> backend =
      tavrix_win32::MakeProgramBackend(simulate);
  reader_link::PreciseSleeper sleeper;
  tavrix_win32::TavrixView view(GetModuleHandleW(nullptr), *backend, sleeper);
  view.Run();
  return 0;
}
