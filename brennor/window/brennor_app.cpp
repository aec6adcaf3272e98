#include "brennor_app.h"

#include <iostream>

#include "brennor_dlg.h"
#include "tb_version.h"

namespace brennor_window {

CBrennorApp::CBrennorApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("brennor"));
  setApplicationVersion(QStringLiteral(TB_VERSION));
  setDesktopFileName(QStringLiteral("brennor"));
}

int CBrennorApp::InitInstance(const reader_backends::LinkOptions& options) {
  const auto backends = reader_backends::MakeBackends(options, std::cerr);
  CBrennorDlg dialog(backends->hid(), backends->pcsc(), backends->sleeper());
  dialog.exec();
  return 0;
}

}  // namespace brennor_window
