#include "ui_common/window_args.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <string_view>

#include "reader_link/native_text.h"

namespace ui_common {

int ParseWindowArguments(int argc, char** argv, std::string_view program,
                         std::string_view simulateHelp, reader_backends::LinkOptions& options) {
  options = {};
  CLI::App app{std::string(program), std::string(program)};
  app.set_help_flag();  // answered below, with the usage these programs have always printed
  app.allow_windows_style_options(false);
  bool help = false;
  app.add_flag("-h,--help", help);
  reader_backends::AddSimulationOptions(app, options, std::string(simulateHelp));
  auto usage = [&](std::ostream& out) {
    out << "usage: " << program << " [--simulate [--sim-OPTION]...]\n";
    for (const CLI::Option* option : app.get_options()) {
      if (option->get_name() == "--help") continue;
      std::string name = option->get_name();
      if (option->get_expected_min() != 0) name += " N";
      out << "  " << name << std::string(name.size() < 22 ? 22 - name.size() : 1, ' ')
          << option->get_description() << '\n';
    }
  };
  try {
    // Paths in the options stay whole whatever their language (the ANSI argv cannot hold it).
    reader_link::Utf8Arguments utf8(argc, argv);
    app.parse(utf8.argc(), utf8.argv());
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
