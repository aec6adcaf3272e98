/*
 * Supplies the Linux wording for advice that the platform-neutral checks build into their fix
 * texts.
 */
#include "platform_fixes.h"

namespace diagnostics {

const char* PcscServiceFix() {
  return "sudo apt install pcscd (it starts when a program asks for it)";
}

const char* SeesReaderFix() {
  return "lsusb shows whether the machine sees it and under which ids";
}

const char* TookReaderFix() {
  return "dmesg shows whether the kernel took it";
}

}  // namespace diagnostics
