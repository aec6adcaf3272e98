#pragma once

#include <QApplication>

#include "brennor_window_model/window_options.h"
#include "reader_backends/backends.h"

namespace brennor_window {

// The program object: shows the main window modally and ends the program when it closes.
class CBrennorApp : public QApplication {
 public:
  CBrennorApp(int& argc, char** argv);

  // Runs the window on real readers, or on simulated ones; returns the exit code.
  int InitInstance(const reader_backends::LinkOptions& options, const WindowOptions& windowOptions);
};

}  // namespace brennor_window
