/*
 * Explains a missing or unreachable display in plain words and points to the terminal program.
 * CheckDisplayNamed tests the environment and returns -1 to go on or 2 for no display;
 * DisplayStartGuard then watches the toolkit's messages for as long as it lives, and a fatal one
 * ends the process with the same code 2.
 */
#include "ui_common/display_check.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ui_common {
namespace {

// Qt's message handler is a plain function with no user data, so the guard hands it the names
// through these globals. They serve one guard at a time.
std::string g_program;
std::string g_terminalProgram;
QtMessageHandler g_previousHandler = nullptr;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

void PrintAdvice(const std::string& program, const std::string& terminalProgram,
                 const std::string& problem) {
  std::fprintf(stderr,
               "%s: cannot open its window: %s.\n"
               "%s does the same work in a terminal (see %s --help).\n",
               program.c_str(), problem.c_str(), terminalProgram.c_str(), terminalProgram.c_str());
  std::fflush(stderr);
}

// The platforms that need a display server; any other (offscreen, vnc, a frame buffer) is left
// to the toolkit.
bool NeedsDisplayServer(const std::string& platform) {
#ifdef Q_OS_WIN
  (void)platform;
  return false;
#else
  // rfind at position 0 is a prefix test, so "wayland-egl" matches too. An empty name leaves the
  // choice to the toolkit, which may need a display.
  return platform.empty() || platform.rfind("xcb", 0) == 0 || platform.rfind("wayland", 0) == 0;
#endif
}

void StartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QLatin1String category(context.category != nullptr ? context.category : "");
  // The toolkit's own account of the same failure, which names plugins and not the display.
  const bool startNoise = category == QLatin1String("qt.qpa.plugin") ||
                          (category == QLatin1String("qt.qpa.xcb") &&
                           message.startsWith(QLatin1String("could not connect to display")));
  if (type == QtFatalMsg) {
    const std::string display = Environment("DISPLAY");
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    std::string problem;
    if (!display.empty()) {
      problem = "the display \"" + display + "\" refused the connection";
    } else if (!wayland.empty()) {
      problem = "the display \"" + wayland + "\" refused the connection";
    } else {
      problem = "no display could be reached";
    }
    PrintAdvice(g_program, g_terminalProgram, problem);
    // Ends at once, without destructors or exit handlers, as the toolkit is only half started.
    // Returning would let Qt abort the process.
    std::_Exit(2);
  }
  if (startNoise) return;
  if (g_previousHandler != nullptr) {
    g_previousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
}

}  // namespace

int CheckDisplayNamed(std::string_view program, std::string_view terminalProgram) {
  if (!NeedsDisplayServer(Environment("QT_QPA_PLATFORM"))) return -1;
  if (!Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty()) return -1;
  PrintAdvice(std::string(program), std::string(terminalProgram),
              "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)");
  return 2;
}

DisplayStartGuard::DisplayStartGuard(std::string_view program, std::string_view terminalProgram) {
  g_program = program;
  g_terminalProgram = terminalProgram;
  // Installed last, so that the first message already finds both names set.
  g_previousHandler = qInstallMessageHandler(StartMessages);
}

DisplayStartGuard::~DisplayStartGuard() {
  qInstallMessageHandler(g_previousHandler);
}

}  // namespace ui_common
