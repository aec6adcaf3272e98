#include <QStringList>
#include <cstdio>

#include "brennor_app.h"

int main(int argc, char** argv) {
  // Qt takes its own options (-platform, ...) out of argv first.
  brennor_window::CBrennorApp app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  const bool help = args == QStringList{QStringLiteral("--help")};
  if (!args.isEmpty() && args != QStringList{QStringLiteral("--simulate")}) {
    std::fputs(
        "usage: brennor [--simulate]\n"
        "  --simulate  update a simulated reader instead of the attached ones\n",
        help ? stdout : stderr);
    return help ? 0 : 2;
  }
  return app.InitInstance(!args.isEmpty());
}
