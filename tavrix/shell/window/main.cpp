#include "tavrix_app.h"

int main(int argc, char** argv) {
  // Arguments are checked before the toolkit starts, so a usage error needs no display.
  bool simulate = false;
  if (const int code = tavrix::ParseArguments(argc, argv, simulate); code >= 0) return code;
  int qtArgc = 1;
  tavrix::CTavrixApp app(qtArgc, argv);
  return app.InitInstance(simulate);
}
