/*
 * Reads a window program's command line, which allows one optional argument. The result is -1 to
 * open the window, or else the exit code: 0 after help, 2 after an error.
 */
#include "ui_common/window_args.h"

#include <iostream>
#include <string_view>

namespace ui_common {

int ParseWindowArguments(int argc, char** argv, std::string_view program,
                         std::string_view simulateHelp, bool& simulate) {
  simulate = false;
  auto usage = [&](std::ostream& out) {
    out << "usage: " << program << " [--simulate]\n  --simulate  " << simulateHelp << '\n';
  };
  if (argc <= 1) return -1;
  const std::string_view first = argv[1];
  if (argc == 2 && (first == "--help" || first == "-h")) {
    usage(std::cout);
    return 0;
  }
  if (argc == 2 && first == "--simulate") {
    simulate = true;
    return -1;
  }
  // After "--simulate" argv[2] must exist, as the case of two arguments returned above.
  const std::string_view unexpected = first == "--simulate" ? std::string_view(argv[2]) : first;
  std::cerr << program << ": unexpected argument '" << unexpected << "'\n";
  usage(std::cerr);
  return 2;
}

}  // namespace ui_common
