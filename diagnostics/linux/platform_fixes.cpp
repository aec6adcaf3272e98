#include "platform_fixes.h"

namespace diagnostics {

const char* PcscServiceFix() {
  return "sudo apt install pcscd (it starts when a program asks for it)";
}

}  // namespace diagnostics
