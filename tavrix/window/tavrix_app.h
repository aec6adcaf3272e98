#pragma once

#include <QApplication>

#include "reader_backends/backends.h"
#include "tavrix_window_model/window_options.h"

namespace tavrix_window {

// Tavrix's application: runs the main window modally and ends when it closes.
class CTavrixApp : public QApplication {
 public:
  CTavrixApp(int& argc, char** argv);
  // Runs the main window on the simulated readers or on the attached ones; returns the exit
  // code of the program.
  int InitInstance(const reader_backends::LinkOptions& options, const WindowOptions& windowOptions);
};

}  // namespace tavrix_window
