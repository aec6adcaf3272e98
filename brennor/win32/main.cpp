#include <windows.h>

#include "brennor_view.h"
#include "program_backends.h"
#include "reader_link/sleeper.h"
#include "ui_common/window_args.h"

int main(int argc, char** argv) {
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
