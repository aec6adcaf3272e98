/*
 * Names the application, picks the simulated or the HID backend once, and runs the main window
 * modally on it until it closes.
 */
#include "tavrix_app.h"

#include <memory>

#include "reader_link/hidapi_backend.h"
#include "reader_sim/sim_backend.h"
#include "tavrix_dlg.h"

namespace tavrix {

CTavrixApp::CTavrixApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Tavrix"));
  setApplicationVersion(QStringLiteral("1.8"));
  setWindowIcon(QIcon(QStringLiteral(":/tavrix/tavrix.png")));
}

int CTavrixApp::InitInstance(bool simulate) {
  std::unique_ptr<reader_link::HidBackend> backend;
  if (simulate) {
    auto sim = std::make_unique<reader_sim::SimBackend>();
    sim->AddReader();
    backend = std::move(sim);
  } else {
    backend = reader_link::MakeHidapiBackend();
  }
  // The dialog keeps references to the backend and the sleeper, so both are declared before it and
  // destroyed after.
  reader_link::PreciseSleeper sleeper;
  CTavrixDlg dialog(*backend, sleeper);
  dialog.exec();
  return 0;
}

}  // namespace tavrix
