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

// The program's arguments: none, or --simulate alone. Returns the exit code to end with, or -1
// to go on (with `simulate` set).
int ParseArguments(int argc, char** argv, bool& simulate);

}  // namespace tavrix
