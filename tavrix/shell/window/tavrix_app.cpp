#include "tavrix_app.h"

#include <cstring>
#include <iostream>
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
  reader_link::PreciseSleeper sleeper;
  CTavrixDlg dialog(*backend, sleeper);
  dialog.exec();
  return 0;
}

int ParseArguments(int argc, char** argv, bool& simulate) {
  simulate = false;
  constexpr char kUsage[] = "usage: tavrix [--simulate]\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage
              << "  --simulate  work with a simulated reader instead of the attached ones\n";
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--simulate") == 0) {
    simulate = true;
    return -1;
  }
  if (argc <= 1) return -1;
  std::cerr << "tavrix: unexpected argument '" << argv[1] << "'\n" << kUsage;
  return 2;
}

}  // namespace tavrix
