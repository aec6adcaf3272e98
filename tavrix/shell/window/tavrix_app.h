#pragma once

#include <QApplication>

namespace tavrix {

// Tavrix's application: runs the main window modally and ends when it closes.
class CTavrixApp : public QApplication {
 public:
  CTavrixApp(int& argc, char** argv);
  // Runs the main window on the simulated reader or on the attached readers; returns the exit
  // code of the program.
  int InitInstance(bool simulate);
};

}  // namespace tavrix
