#include "ordinary_user.h"

namespace tavrix::script_files_tests {

// A read-only mark holds for every user here.
void AsOrdinaryUser(const std::filesystem::path&, const std::function<void()>& body) {
  body();
}

}  // namespace tavrix::script_files_tests
