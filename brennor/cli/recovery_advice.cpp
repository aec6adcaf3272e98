#include "recovery_advice.h"

#include "brennor/isp_protocol.h"
#include "brennor/update_devices.h"

namespace brennor_cli {

std::string ShellQuote(std::string_view word) {
#if defined(_WIN32)
  if (!word.empty() && word.find_first_of(" \t&|<>^()%!,;=") == std::string_view::npos) {
    return std::string(word);
  }
  return "\"" + std::string(word) + "\"";
#else
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
  };
  bool allPlain = !word.empty();
  for (const char c : word) allPlain = allPlain && plain(c);
  if (allPlain) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
#endif
}

std::string RecoveryAdvice(brennor::DownloadStage stage, const ReadersAfterStop& readers,
                           std::string_view readerName, std::string_view imagePath) {
  const std::string prefix = "brennor-cli: ";
  const std::string again = "brennor-cli --reader ";
  const std::string flash = " flash " + ShellQuote(imagePath);
  const std::string readme =
      "see \"A download was interrupted\" under Troubleshooting in the README";
  if (readers.ispListed) {
    return prefix + "the reader is left in boot mode, listed as \"HID ISP\"; write the image " +
           "again with: " + again + ShellQuote(brennor::kIspProductName) + flash;
  }
  std::string where;
  switch (stage) {
    case brennor::DownloadStage::kSwitch:
      where =
          "stopped before the reader answered the switch into boot mode, so it may still be "
          "in normal mode";
      break;
    case brennor::DownloadStage::kSearch:
      where =
          "stopped while looking for the reader in boot mode; it never appeared as \"HID "
          "ISP\" and may still be in normal mode";
      break;
    case brennor::DownloadStage::kErase:
      return prefix + "stopped before the erase: the reader is left in boot mode with its " +
             "firmware whole, but is not listed as \"HID ISP\"; " + readme;
    case brennor::DownloadStage::kDownload:
      return prefix + "the reader is left in boot mode, half-written, but is not listed as " +
             "\"HID ISP\"; " + readme;
  }
  if (readers.readerListed) {
    return prefix + where +
           "; it is listed under its own name: start the flash again with: " + again +
           ShellQuote(readerName) + flash;
  }
  return prefix + where + ", but it is not listed now; " + readme;
}

}  // namespace brennor_cli
