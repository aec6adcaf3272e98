#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "key_watch/watch.h"

// The layouts a watch compares with: one named on the command line, or the desktop's.
namespace key_watch {

struct LayoutChoice {
  std::unique_ptr<LayoutTyping> typing;  // null when there is none to compare with
  std::string error;                     // why the named layout cannot be used
  std::string note;                      // why the desktop's is not known, when it is not
};

// A layout by name: "fr", "de(nodeadkeys)", "us,fr" (the first counts). An empty name takes
// the desktop's layout, as the doctor finds it.
LayoutChoice ChooseLayout(std::string_view name);

}  // namespace key_watch
