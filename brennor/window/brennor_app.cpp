#include "brennor_app.h"

#include <memory>

#include "brennor/update_devices.h"
#include "brennor_dlg.h"
#include "reader_link/hidapi_backend.h"
#include "reader_sim/sim_backend.h"

namespace brennor_window {

CBrennorApp::CBrennorApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("brennor"));
  setApplicationVersion(QStringLiteral("1.8"));
  setDesktopFileName(QStringLiteral("brennor"));
}

int CBrennorApp::InitInstance(bool simulate) {
  std::unique_ptr<reader_link::HidBackend> backend;
  std::unique_ptr<brennor::PcscClient> pcsc;
  if (simulate) {
    auto sim = std::make_unique<reader_sim::SimBackend>();
    sim->AddReader();
    backend = std::move(sim);
    // A simulated run must not reach the machine's smart-card service.
    pcsc = brennor::MakeAbsentPcscClient();
  } else {
    backend = reader_link::MakeHidapiBackend();
    pcsc = brennor::MakePcscLiteClient();
  }
  // Real waits in both modes, so the simulated download paces like a real one.
  reader_link::PreciseSleeper sleeper;
  CBrennorDlg dialog(*backend, *pcsc, sleeper);
  dialog.exec();
  return 0;
}

}  // namespace brennor_window
