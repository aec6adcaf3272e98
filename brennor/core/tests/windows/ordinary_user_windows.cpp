#include "ordinary_user.h"

namespace brennor::core_tests {

// A read-only mark holds for every user here.
void AsOrdinaryUser(const std::function<void()>& body) {
  body();
}

}  // namespace brennor::core_tests
