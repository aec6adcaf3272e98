#include "brennor_app.h"

#include <QFile>
#include <iostream>

#include "brennor_dlg.h"
#include "tb_version.h"

namespace brennor_window {

CBrennorApp::CBrennorApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("brennor"));
  setApplicationVersion(QStringLiteral(TB_VERSION));
  setDesktopFileName(QStringLiteral("brennor"));
}

int CBrennorApp::InitInstance(const reader_backends::LinkOptions& options,
                              const WindowOptions& windowOptions) {
  const auto backends = reader_backends::MakeBackends(options, std::cerr);
  CBrennorDlg dialog(backends->hid(), backends->pcsc(), backends->sleeper());
  if (!windowOptions.signaturePath.empty()) {
    dialog.UseSignatureFile(
        QFile::decodeName(QByteArray::fromStdString(windowOptions.signaturePath)));
  }
  dialog.exec();
  return 0;
}

}  // namespace brennor_window
