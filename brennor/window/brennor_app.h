#pragma once

#include <QApplication>

#include "cli_common/backends.h"

namespace brennor_window {

// The program object: shows the main window modally and ends the program when it closes.
class CBrennorApp : public QApplication {
 public:
  CBrennorApp(int& argc, char** argv);

  // Runs the window on real readers, or on simulated ones; returns the exit code.
  int InitInstance(const cli_common::LinkOptions& options);
};

}  // namespace brennor_window
