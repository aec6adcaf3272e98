#include "ui_common/window_args.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <string_view>

#include "reader_backends/help_format.h"

namespace ui_common {

int ParseWindowArguments(int argc, char** argv, std::string_view program,
                         std::string_view simulateHelp, reader_backends::LinkOptions& options) {
  options = {};
  CLI::App app{"", std::string(program)};
  app.set_help_flag();  // answered below, with the usage these programs have always printed
  app.allow_windows_style_options(false);
  bool help = false;
  app.add_flag("-h,--help", help, "Print this help and exit");
  reader_backends::AddSimulationOptions(app, options, std::string(simulateHelp));
  // The option groups as the command-line programs show them, under the usage line these
  // programs have always printed.
  auto usage = [&](std::ostream& out) {
    const std::string groups =
        reader_backends::MakeHelpFormatter()->make_help(&app, std::string(program), {});
    const auto start = groups.find("\n\n");
    out << "usage: " << program << " [--simulate [--sim-OPTION]...]\n"
        << (start == std::string::npos ? groups : groups.substr(start + 1));
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::cerr << program << ": " << e.what() << '\n';
    usage(std::cerr);
    return 2;
  }
  if (help) {
    usage(std::cout);
    return 0;
  }
  return -1;
}

}  // namespace ui_common
