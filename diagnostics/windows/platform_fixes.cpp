#include "platform_fixes.h"

namespace diagnostics {

const char* PcscServiceFix() {
  return "start the Windows service \"Smart Card\" (services.msc)";
}

}  // namespace diagnostics
