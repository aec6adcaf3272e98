/*
 * Checks that PcscErrorText puts a known code's symbolic name before its eight-digit hex value,
 * and gives a code without a name, such as 0x801000FF, a general text with the number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "pcsc_link/pcsc_client.h"

namespace pcsc_link {
namespace {

TEST(PcscErrorText, NamesKnownCodesAndNumbersTheRest) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0x8010001D, "SCARD_E_NO_SERVICE (0x8010001D)"},
      {0x8010002E, "SCARD_E_NO_READERS_AVAILABLE (0x8010002E)"},
      {0x80100069, "SCARD_W_REMOVED_CARD (0x80100069)"},
      {0x801000FF, "PC/SC error 0x801000FF"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(PcscErrorText(code), text);
}

}  // namespace
}  // namespace pcsc_link
