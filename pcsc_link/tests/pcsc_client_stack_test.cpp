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
  const auto list = client->ListReaders();
  ASSERT_TRUE(list);
  // The fixture's names were taken from the daemon's list when it started, so a name the client
  // drops, alters or moves shows up here.
  EXPECT_EQ(list.names, daemon().readerNames());

  // A second context replaces the first and still serves the list.
  ASSERT_TRUE(client->EstablishContext());
  EXPECT_EQ(client->ListReaders().names, daemon().readerNames());
}

// Status bytes are part of the answer: the second case expects all six bytes, DE AD BE EF 90 00,
// so nothing may be split off or interpreted on the way. The third case ends in 01 02 rather than
// a usual status, and still has to come back whole.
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
    // All cases share the suite's one card. Without clearing, the second case would find two APDUs
    // in the log and fail.
    card().ClearReceived();
    card().SetResponse(c.response);
    ASSERT_TRUE(client->Connect(cardReader()));
    EXPECT_EQ(client->Transmit(c.apdu).bytes, c.response);
    // Comparing the whole log also catches an extra command sent along with the one asked for.
    EXPECT_EQ(card().ReceivedApdus(), std::vector<Bytes>{c.apdu});
    client->Disconnect();
  }
}

TEST_F(ClientStackTest, ConnectToAnEmptyReaderFailsAndNothingIsSent) {
  auto client = pcsc_link::MakeSystemPcscClient();
  ASSERT_TRUE(client->EstablishContext());
  const auto refused = client->Connect(emptyReader());
  EXPECT_FALSE(refused);
  // The kind tells the two failures apart: a reader that cannot be opened gives kCannotOpen, while
  // transmitting without a connection gives kDeviceIo.
  EXPECT_EQ(refused.kind, reader_link::FailureKind::kCannotOpen);
  EXPECT_NE(refused.reason, "");
  const Bytes apdu = {0x00, 0xA4, 0x04, 0x00, 0x00};
  const auto unsent = client->Transmit(apdu);
  EXPECT_FALSE(unsent);
  EXPECT_EQ(unsent.kind, reader_link::FailureKind::kDeviceIo);

  // A failed connect also drops the card connection of an earlier one.
  ASSERT_TRUE(client->Connect(cardReader()));
  // If the connection made just above survived this failure, the next Transmit would reach the
  // card in reader 0 and leave an APDU in its log.
  EXPECT_FALSE(client->Connect(emptyReader()));
  EXPECT_FALSE(client->Transmit(apdu));
  // SetUp emptied the log, so this covers both transmits of the test.
  EXPECT_TRUE(card().ReceivedApdus().empty());
}

TEST_F(NoPcscdClientTest, EveryCallFailsCleanly) {
  auto client = pcsc_link::MakeSystemPcscClient();
  // Each call fails with its kind and the service's words.
  const auto established = client->EstablishContext();
  EXPECT_FALSE(established);
  EXPECT_EQ(established.kind, reader_link::FailureKind::kCannotOpen);
  EXPECT_NE(established.reason, "");
  const auto list = client->ListReaders();
  EXPECT_FALSE(list);
  // Without a service the list fails as kNoReader, not as the kCannotOpen that EstablishContext
  // gives.
  EXPECT_EQ(list.kind, reader_link::FailureKind::kNoReader);
  EXPECT_TRUE(list.names.empty());
  EXPECT_FALSE(client->Connect("Stack Test PCD 00 00"));
  const Bytes apdu = {0x00, 0xA4, 0x04, 0x00, 0x00};
  EXPECT_FALSE(client->Transmit(apdu));
  client->Disconnect();
}

}  // namespace
}  // namespace pcsc_stack
