#pragma once

#include <QApplication>

namespace brennor_window {

// The program object: shows the main window modally and ends the program when it closes.
class CBrennorApp : public QApplication {
 public:
  CBrennorApp(int& argc, char** argv);

  // Runs the window on real readers, or on one simulated reader; returns the exit code.
  int InitInstance(bool simulate);
};

}  // namespace brennor_window
