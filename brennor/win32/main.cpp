#include <windows.h>

#include <iostream>

#include "brennor_view.h"
#include "brennor_window_model/window_options.h"
#include "history/action_row.h"
#include "reader_backends/backends.h"
#include "tb_version.h"
#include "ui_common/action_recorder.h"
#include "ui_common/window_args.h"
#include "ui_common_win32/control_view.h"

int main(int argc, char** argv) {
  ui_common_win32::UseParentConsole();
  reader_backends::LinkOptions options;
  brennor_window::WindowOptions windowOptions;
  if (const int code = ui_common::ParseWindowArguments(
          argc, argv, "brennor", "update a simulated reader instead of the attached ones", options,
          brennor_window::WindowOptionAdder(windowOptions));
      code >= 0) {
    return code;
  }
  const auto backends = reader_backends::MakeBackends(options, std::cerr);
  // Declared first: the window writes its rows through it until it is gone.
  ui_common::ActionRecorder recorder(
      history::RecordingPath(reader_backends::RecordingChoiceOf(options)), "brennor " TB_VERSION);
  brennor_win32::BrennorView view(GetModuleHandleW(nullptr), backends->hid(), backends->pcsc(),
                                  backends->sleeper());
  // Read through the wide calls: the UTF-8 text is the path.
  if (!windowOptions.signaturePath.empty()) {
    if (view.Create() == nullptr) return 1;
    view.UseSignatureFile(windowOptions.signaturePath);
  }
  // "History..." shows the history this run records into (none for a simulated run unless
  // --history names one).
  view.historyPath = history::RecordingPath(reader_backends::RecordingChoiceOf(options));
  view.RecordInto(&recorder);
  view.Run();
  return 0;
}
