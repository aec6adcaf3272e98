/*
 * Sets up the Qt application and runs the main window modally on the reader backends chosen by the
 * link options. InitInstance returns once the window has closed, whatever was done in it.
 */
#include "tavrix_app.h"

#include <iostream>

#include "tavrix_dlg.h"
#include "tb_version.h"
#include "ui_common/action_recorder.h"

namespace tavrix_window {

CTavrixApp::CTavrixApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Tavrix"));
  setApplicationVersion(QStringLiteral(TB_VERSION));
  setWindowIcon(QIcon(QStringLiteral(":/tavrix/tavrix.png")));
}

int CTavrixApp::InitInstance(const reader_backends::LinkOptions& options,
                             const WindowOptions& windowOptions) {
  const auto backends = reader_backends::MakeBackends(options, std::cerr);
  // Declared first: the window writes its rows through it until it is gone.
  ui_common::ActionRecorder recorder(
      history::RecordingPath(reader_backends::RecordingChoiceOf(options)), "tavrix " TB_VERSION);
  // The window keeps references to the backends' HID access and sleeper, so it is declared after
  // them and destroyed first.
  CTavrixDlg dialog(backends->hid(), backends->sleeper());
  if (!windowOptions.simCard.empty()) {
    dialog.SetSimulatedCard(PresentSimulatedCard(*backends, windowOptions.simCard));
  }
  dialog.RecordInto(&recorder);
  dialog.exec();
  return 0;
}

}  // namespace tavrix_window
