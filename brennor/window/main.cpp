#include "brennor_app.h"
#include "ui_common/window_args.h"

int main(int argc, char** argv) {
  // Arguments are checked before the toolkit starts, so a usage error needs no display.
  bool simulate = false;
  if (const int code = ui_common::ParseWindowArguments(
          argc, argv, "brennor", "update a simulated reader instead of the attached ones",
          simulate);
      code >= 0) {
    return code;
  }
  int qtArgc = 1;
  brennor_window::CBrennorApp app(qtArgc, argv);
  return app.InitInstance(simulate);
}
