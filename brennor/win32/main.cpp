#include <windows.h>

#include <cstdio>

#include "brennor_view.h"
#include "program_backends.h"
#include "reader_link/sleeper.h"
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
          argc, argv, "brennor", "update a simulated reader instead of the attached ones",
          simulate);
      code >= 0) {
    return code;
  }
  brennor_win32::ProgramBackends backends = brennor_win32::MakeProgramBackends(simulate);
  // Real waits in both modes, so the simulated download paces like a real one.
  reader_link::PreciseSleeper sleeper;
  brennor_win32::BrennorView view(GetModuleHandleW(nullptr), *backends.hid, *backends.pcsc,
                                  sleeper);
  view.Run();
  return 0;
}
