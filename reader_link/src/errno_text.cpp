#include "reader_link/errno_text.h"

#include <cstring>
#include <mutex>

namespace reader_link {

std::string ErrnoText(int code) {
  // strerror is not thread-safe and strerror_r differs between C libraries.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  return std::strerror(code);
}

}  // namespace reader_link
