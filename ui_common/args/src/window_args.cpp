#include "ui_common/window_args.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

#include "reader_backends/help_format.h"
#include "reader_link/native_text.h"

namespace ui_common {

int ParseWindowArguments(int argc, char** argv, std::string_view program,
                         std::string_view simulateHelp, reader_backends::LinkOptions& options,
                         const AddProgramOptions& addOptions) {
  options = {};
  CLI::App app{"", std::string(program)};
  app.set_help_flag();  // answered below, with the usage these programs have always printed
  app.allow_windows_style_options(false);
  bool help = false;
  app.add_flag("-h,--help", help, "Print this help and exit");
  reader_backends::AddSimulationOptions(app, options, std::string(simulateHelp));
  reader_backends::AddHistoryOptions(app, options);
  if (addOptions) addOptions(app);
  // The option groups as the command-line programs show them, under the usage line these
  // programs have always printed.
  app.footer("Example: " + std::string(program) + " --simulate --sim-readers 2 --sim-refuse 5");
  auto usage = [&](std::ostream& out) {
    std::string groups =
        reader_backends::MakeHelpFormatter()->make_help(&app, std::string(program), {});
    groups.erase(0, std::min(groups.find("\n\n"), groups.size()));
    groups.erase(0, std::min(groups.find_first_not_of('\n'), groups.size()));
    out << "usage: " << program << " [OPTION]... [--simulate [--sim-OPTION]...]\n\n" << groups;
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
