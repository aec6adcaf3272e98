/*
 * Turns a PC/SC result code into text for the reason of a failed call: the code in hex, preceded
 * by its name when a fixed table holds it. It keeps no state between calls.
 */
#include <cstdint>
#include <cstdio>
#include <string>

#include "pcsc_link/pcsc_client.h"

namespace pcsc_link {

std::string PcscErrorText(std::uint32_t code) {
  // The codes both services share, by the names their headers give them.
  struct Named {
    std::uint32_t code;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {0x80100001, "SCARD_F_INTERNAL_ERROR"},     {0x80100002, "SCARD_E_CANCELLED"},
      {0x80100003, "SCARD_E_INVALID_HANDLE"},     {0x80100004, "SCARD_E_INVALID_PARAMETER"},
      {0x80100006, "SCARD_E_NO_MEMORY"},          {0x80100008, "SCARD_E_INSUFFICIENT_BUFFER"},
      {0x80100009, "SCARD_E_UNKNOWN_READER"},     {0x8010000A, "SCARD_E_TIMEOUT"},
      {0x8010000B, "SCARD_E_SHARING_VIOLATION"},  {0x8010000C, "SCARD_E_NO_SMARTCARD"},
      {0x8010000F, "SCARD_E_PROTO_MISMATCH"},     {0x80100010, "SCARD_E_NOT_READY"},
      {0x80100011, "SCARD_E_INVALID_VALUE"},      {0x80100016, "SCARD_E_NOT_TRANSACTED"},
      {0x80100017, "SCARD_E_READER_UNAVAILABLE"}, {0x8010001D, "SCARD_E_NO_SERVICE"},
      {0x8010001E, "SCARD_E_SERVICE_STOPPED"},    {0x8010002E, "SCARD_E_NO_READERS_AVAILABLE"},
      {0x80100066, "SCARD_W_UNRESPONSIVE_CARD"},  {0x80100067, "SCARD_W_UNPOWERED_CARD"},
      {0x80100068, "SCARD_W_RESET_CARD"},         {0x80100069, "SCARD_W_REMOVED_CARD"},
  };
  // The text takes 11 characters, "0x", eight digits and the zero, because %08X pads shorter
  // codes: 0x6 becomes 0x00000006.
  char hex[16];
  std::snprintf(hex, sizeof(hex), "0x%08X", static_cast<unsigned>(code));
  // A code in the table gives "SCARD_E_TIMEOUT (0x8010000A)"; one that is not, such as 0x80100005,
  // falls through to "PC/SC error 0x80100005".
  for (const auto& named : kNames) {
    if (named.code == code) return std::string(named.name) + " (" + hex + ")";
  }
  return std::string("PC/SC error ") + hex;
}

}  // namespace pcsc_link
