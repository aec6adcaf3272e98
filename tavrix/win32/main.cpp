#include <windows.h>

#include <iostream>

#include "history/action_row.h"
#include "reader_backends/backends.h"
#include "tavrix_view.h"
#include "ui_common/window_args.h"
#include "ui_common_win32/control_view.h"

int main(int argc, char** argv) {
  ui_common_win32::UseParentConsole();
  reader_backends::LinkOptions options;
  tavrix_window::WindowOptions windowOptions;
  if (const int code = ui_common::ParseWindowArguments(
          argc, argv, "tavrix", "work with a simulated reader instead of the attached ones",
          options, tavrix_window::WindowOptionAdder(windowOptions));
      code >= 0) {
    return code;
  }
  const auto backends = reader_backends::MakeBackends(options, std::cerr);
  tavrix_win32::TavrixView view(GetModuleHandleW(nullptr), backends->hid(), backends->sleeper());
  if (!windowOptions.simCard.empty()) {
    view.openSimulatedCard = tavrix_window::PresentSimulatedCard(*backends, windowOptions.simCard);
  }
  // Only a real run records: a simulated one has no history to show.
  view.historyPath = history::RecordingPath({"", false, options.simulate, false});
  view.Run();
  return 0;
}
