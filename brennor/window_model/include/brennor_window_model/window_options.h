#pragma once

#include <string>

#include "ui_common/window_args.h"

namespace brennor_window {

// What Brennor's windows take on their command line besides the shared options.
struct WindowOptions {
  // The signature file images are judged by; empty: the one beside each image.
  std::string signaturePath;
};

// Adds --signature FILE, filling `options` when the command line is read.
ui_common::AddProgramOptions WindowOptionAdder(WindowOptions& options);

}  // namespace brennor_window
