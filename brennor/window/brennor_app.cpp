/*
 * Runs the updater by stacking backends, recorder and window in that order, so the window is
 * destroyed before the objects it holds by reference or pointer.
 */
#include "brennor_app.h"

#include <QFile>
#include <iostream>

#include "brennor_dlg.h"
#include "tb_version.h"
#include "ui_common/action_recorder.h"

namespace brennor_window {

// Qt keeps referring to argc and argv, so both must outlive this object.
CBrennorApp::CBrennorApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("brennor"));
  setApplicationVersion(QStringLiteral(TB_VERSION));
  setDesktopFileName(QStringLiteral("brennor"));
}

int CBrennorApp::InitInstance(const reader_backends::LinkOptions& options,
                              const WindowOptions& windowOptions) {
  const auto backends = reader_backends::MakeBackends(options, std::cerr);
  // Declared first: the window writes its rows through it until it is gone, a download's
  // included.
  ui_common::ActionRecorder recorder(
      history::RecordingPath(reader_backends::RecordingChoiceOf(options)), "brennor " TB_VERSION);
  CBrennorDlg dialog(backends->hid(), backends->pcsc(), backends->sleeper());
  if (!windowOptions.signaturePath.empty()) {
    // The window takes a QString and encodes it back to file-system bytes for the model.
    dialog.UseSignatureFile(
        QFile::decodeName(QByteArray::fromStdString(windowOptions.signaturePath)));
  }
  dialog.RecordInto(&recorder);
  // Blocks until the window closes; a close during a download can be held back by the model.
  dialog.exec();
  return 0;
}

}  // namespace brennor_window
