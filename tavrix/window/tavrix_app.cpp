#include "tavrix_app.h"

#include <iostream>

#include "tavrix_dlg.h"
#include "tb_version.h"

namespace tavrix_window {

CTavrixApp::CTavrixApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Tavrix"));
  setApplicationVersion(QStringLiteral(TB_VERSION));
  setWindowIcon(QIcon(QStringLiteral(":/tavrix/tavrix.png")));
}

int CTavrixApp::InitInstance(const reader_backends::LinkOptions& options,
                             const WindowOptions& windowOptions) {
  const auto backends = reader_backends::MakeBackends(options, std::cerr);
  CTavrixDlg dialog(backends->hid(), backends->sleeper());
  if (!windowOptions.simCard.empty()) {
    dialog.SetSimulatedCard(PresentSimulatedCard(*backends, windowOptions.simCard));
  }
  dialog.exec();
  return 0;
}

}  // namespace tavrix_window
