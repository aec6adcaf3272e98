/*
 * Starts the window program in stages, where a code of 0 or more from the argument or display
 * check ends the run early, and otherwise returns what InitInstance gives.
 */
#include <optional>

#include "tavrix_app.h"
#include "tavrix_window_model/window_options.h"
#include "ui_common/display_check.h"
#include "ui_common/window_args.h"

int main(int argc, char** argv) {
  // Arguments are checked before the toolkit starts, so a usage error needs no display.
  reader_backends::LinkOptions options;
  tavrix_window::WindowOptions windowOptions;
  if (const int code = ui_common::ParseWindowArguments(
          argc, argv, "tavrix", "work with a simulated reader instead of the attached ones",
          options, tavrix_window::WindowOptionAdder(windowOptions));
      code >= 0) {
    return code;
  }
  if (const int code = ui_common::CheckDisplayNamed("tavrix", "tavrix-cli"); code >= 0) return code;
  // Qt is given the program name alone, as the options are already parsed.
  int qtArgc = 1;
  std::optional<ui_common::DisplayStartGuard> guard(std::in_place, "tavrix", "tavrix-cli");
  tavrix_window::CTavrixApp app(qtArgc, argv);
  guard.reset();
  return app.InitInstance(options, windowOptions);
}
