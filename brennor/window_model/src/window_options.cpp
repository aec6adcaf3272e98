/*
 * Builds the callback that adds --signature to a CLI11 app and refuses an empty file name.
 */
#include "brennor_window_model/window_options.h"

#include <CLI/CLI.hpp>

namespace brennor_window {

ui_common::AddProgramOptions WindowOptionAdder(WindowOptions& options) {
  // Parsing writes through this reference, so the caller's options must outlive the app's parse.
  return [&options](CLI::App& app) {
    app.add_option("--signature", options.signaturePath,
                   "Judge the chosen images by this detached signature (default: the image's "
                   "FILE.sig beside it, when there is one)")
        ->type_name("FILE")
        ->check(CLI::Validator(
            [](std::string& path) { return path.empty() ? "FILE names no file" : ""; }, "FILE"));
  };
}

}  // namespace brennor_window
