// The pcsc-lite client against a real daemon, a vpcd reader and the test's own card.
#include <gtest/gtest.h>

#include "pcsc_link/pcsc_client.h"
#include "stack_fixture.h"

namespace pcsc_stack {
namespace {

using ClientStackTest = PcscStackTest;
using NoPcscdClientTest = NoPcscdTest;

TEST_F(ClientStackTest, ListsTheDaemonsReadersByTheirNamesInItsOrder) {
  auto client = pcsc_link::MakeSystemPcscClient();
  ASSERT_TRUE(client->EstablishContext());
  const auto names = client->ListReaders();
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, daemon().readerNames());

  // A second context replaces the first and still serves the list.
  ASSERT_TRUE(client->EstablishContext());
  EXPECT_EQ(client->ListReaders(), daemon().readerNames());
}

TEST_F(ClientStackTest, TransmitCarriesTheExactBytesBothWays) {
  struct Case {
    const char* what;
    Bytes apdu;
    Bytes response;
  };
  const Case cases[] = {
      {"case 3 with data, status only",
       {0xFF, 0x00, 0xFE, 0x01, 0x04, 0x00, 0x7F, 0x80, 0xFF},
       {0x90, 0x00}},
      {"case 2, data back", {0x00, 0xB0, 0x00, 0x00, 0x04}, {0xDE, 0xAD, 0xBE, 0xEF, 0x90, 0x00}},
      {"refusal with trailing bytes",
       {0x80, 0x10, 0x00, 0x00, 0x01, 0x00},
       {0x63, 0x00, 0x01, 0x02}},
  };
  auto client = pcsc_link::MakeSystemPcscClient();
  ASSERT_TRUE(client->EstablishContext());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    card().ClearReceived();
    card().SetResponse(c.response);
    ASSERT_TRUE(client->Connect(cardReader()));
    EXPECT_EQ(client->Transmit(c.apdu), c.response);
    EXPECT_EQ(card().ReceivedApdus(), std::vector<Bytes>{c.apdu});
    client->Disconnect();
  }
}

TEST_F(ClientStackTest, ConnectToAnEmptyReaderFailsAndNothingIsSent) {
  auto client = pcsc_link::MakeSystemPcscClient();
  ASSERT_TRUE(client->EstablishContext());
  EXPECT_FALSE(client->Connect(emptyReader()));
  const Bytes apdu = {0x00, 0xA4, 0x04, 0x00, 0x00};
  EXPECT_EQ(client->Transmit(apdu), std::nullopt);

  // A failed connect also drops the card connection of an earlier one.
  ASSERT_TRUE(client->Connect(cardReader()));
  EXPECT_FALSE(client->Connect(emptyReader()));
  EXPECT_EQ(client->Transmit(apdu), std::nullopt);
  EXPECT_TRUE(card().ReceivedApdus().empty());
}

TEST_F(NoPcscdClientTest, EveryCallFailsCleanly) {
  auto client = pcsc_link::MakeSystemPcscClient();
  EXPECT_FALSE(client->EstablishContext());
  EXPECT_EQ(client->ListReaders(), std::nullopt);
  EXPECT_FALSE(client->Connect("Stack Test PCD 00 00"));
  const Bytes apdu = {0x00, 0xA4, 0x04, 0x00, 0x00};
  EXPECT_EQ(client->Transmit(apdu), std::nullopt);
  client->Disconnect();
}

}  // namespace
}  // namespace pcsc_stack
