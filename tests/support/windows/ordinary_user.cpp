/*
 * Calls the body directly as the current user and ignores the folder.
 */
#include "test_support/ordinary_user.h"

namespace test_support {

void AsOrdinaryUser(const std::function<void()>& body, const std::filesystem::path&) {
  body();
}

}  // namespace test_support
