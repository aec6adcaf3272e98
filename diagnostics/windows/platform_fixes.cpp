/*
 * Supplies the Windows wording of the fix advice as string literals, which live as long as the
 * program, so callers must not free them.
 */
#include "platform_fixes.h"

namespace diagnostics {

const char* PcscServiceFix() {
  return "start the Windows service \"Smart Card\" (services.msc)";
}

const char* SeesReaderFix() {
  return "Device Manager shows whether Windows sees it: the reader is listed under \"Human "
         "Interface Devices\"";
}

const char* TookReaderFix() {
  return "Device Manager shows whether Windows took it: a warning sign on the reader under \"Human "
         "Interface Devices\" says it did not";
}

}  // namespace diagnostics
