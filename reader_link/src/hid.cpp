#include "reader_link/hid.h"

namespace reader_link {

bool IsKeyboardOrMouse(std::uint16_t usagePage, std::uint16_t usage) {
  return usagePage == 0x01 && (usage == 0x02 || usage == 0x06);
}

}  // namespace reader_link
