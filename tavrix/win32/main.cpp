#include <windows.h>

#include <iostream>

#include "history/action_row.h"
#include "reader_backends/backends.h"
#include "tavrix_view.h"
#include "tb_version.h"
#include "ui_common/action_recorder.h"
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
  // Declared first: the window writes its rows through it until it is gone.
  ui_common::ActionRecorder recorder(
      history::RecordingPath(reader_backends::RecordingChoiceOf(options)), "tavrix " TB_VERSION);
  tavrix_win32::TavrixView view(GetModuleHandleW(nullptr), backends->hid(), backends->sleeper());
  if (!windowOptions.simCard.empty()) {
    view.openSimulatedCard = tavrix_window::PresentSimulatedCard(*backends, windowOptions.simCard);
  }
  // "History..." shows the history this run records into (none for a simulated run unless
  // --history names one).
  view.historyPath = history::RecordingPath(reader_backends::RecordingChoiceOf(options));
  view.RecordInto(&recorder);
  view.Run();
  return 0;
}
