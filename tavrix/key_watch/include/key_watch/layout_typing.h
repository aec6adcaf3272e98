#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "key_watch/watch.h"

// The layouts a watch compares with: one named on the command line, or the desktop's.
namespace key_watch {

struct LayoutChoice {
  std::vector<std::unique_ptr<LayoutTyping>> typings;  // empty when there is none to compare with
  std::string error;                                   // why a named layout cannot be used
  std::string note;  // why the desktop's is not known, when it is not
  // The layouts as the watch takes them.
  std::vector<LayoutTyping*> Layouts() const;
};

// Layouts by name: "fr", "de(nodeadkeys)", "fr,us" (each is compared with, as the doctor checks
// each). An empty name takes the desktop's layouts, as the doctor finds them.
LayoutChoice ChooseLayout(std::string_view name);

}  // namespace key_watch
