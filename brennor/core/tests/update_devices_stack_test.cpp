// The updater's Refresh and enter-ISP step over the real PC/SC stack, with a simulated HID
// reader beside the vpcd readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brennor/update_devices.h"
#include "pcsc_link/pcsc_client.h"
#include "reader_link/discovery.h"
#include "reader_sim/sim_backend.h"
#include "stack_fixture.h"

namespace pcsc_stack {
namespace {

using reader_link::DeviceTable;
using reader_link::kKindHid;
using reader_link::kKindPcsc;

using UpdateDevicesStackTest = PcscStackTest;
using NoPcscdUpdateDevicesTest = NoPcscdTest;

const brennor::ChipTag kTag = {0x12, 0x34, 0x56, 0x78};
// Ends in the length 4 and the four bytes of kTag, so a change to the tag must be made here too.
const Bytes kEnterIspApdu = {0xFF, 0x00, 0xFE, 0x01, 0x04, 0x12, 0x34, 0x56, 0x78};

struct Row {
  std::uint8_t kind;
  std::string name;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << "{" << int{row.kind} << ", \"" << row.name << "\"}";
}

// Copies just the first count rows, so that a whole listing can be compared in order with one
// EXPECT_EQ, whatever the table holds past its count.
std::vector<Row> Rows(const DeviceTable& table) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < table.count; ++i) {
    rows.push_back({table.rows[i].kind, table.rows[i].productName});
  }
  return rows;
}

// Pairs the row's own name with its index, as if the user had picked it from the list, so the text
// and the index agree.
reader_link::ReaderChoice Choose(const DeviceTable& table, int index) {
  return {table.rows.at(static_cast<std::size_t>(index)).productName, index};
}

// What the window holds between Refresh and DownLoad: the table, the HID side and the client
// whose context the refresh established.
struct Updater {
  reader_sim::SimBackend hid;
  std::unique_ptr<pcsc_link::PcscClient> pcsc = pcsc_link::MakeSystemPcscClient();
  DeviceTable table;

  Updater() { hid.AddReader(); }
  // Has to run before EnterIsp, which reads the row's name from the table filled here and uses the
  // same client.
  reader_link::Outcome Refresh() { return brennor::RefreshUpdateDevices(hid, *pcsc, table); }
  brennor::EnterIspResult EnterIsp(int index) {
    return brennor::EnterIsp(hid, *pcsc, table, Choose(table, index), kTag);
  }
};

TEST_F(UpdateDevicesStackTest, RefreshListsTheVpcdReadersFirstThenTheHidReader) {
  Updater updater;
  EXPECT_EQ(updater.Refresh(), reader_link::Outcome::Success(reader_link::kMsgFindDeviceOk));
  const std::vector<Row> expected = {
      {kKindPcsc, daemon().readerNames()[0]},
      {kKindPcsc, daemon().readerNames()[1]},
      {kKindHid, "Simulated Reader"},
  };
  EXPECT_EQ(Rows(updater.table), expected);
}

TEST_F(UpdateDevicesStackTest, EnterIspSendsTheTagApduAndJudgesTheAnswer) {
  struct Case {
    const char* what;
    Bytes answer;
    bool ok;  // the download worker is to start
    std::string_view message;
  };
  // The first two bytes decide: 63 00 90 00 is a refusal although it ends in 90 00, while 6A 82
  // and 63 C1 still let the worker start with no message.
  const Case cases[] = {
      {"accepted", {0x90, 0x00}, true, ""},
      {"refused", {0x63, 0x00}, false, brennor::kMsgEnterIspError},
      {"refused, more bytes follow", {0x63, 0x00, 0x90, 0x00}, false, brennor::kMsgEnterIspError},
      {"another error status", {0x6A, 0x82}, true, ""},
      {"63 without 00", {0x63, 0xC1}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The card outlives the loop's Updater objects, so what it received in the previous case is
    // dropped before the single APDU is compared.
    card().ClearReceived();
    card().SetResponse(c.answer);
    Updater updater;
    updater.Refresh();
    ASSERT_EQ(updater.table.rows[0].productName, cardReader());
    const auto result = updater.EnterIsp(0);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(card().ReceivedApdus(), std::vector<Bytes>{kEnterIspApdu});
  }
}

TEST_F(UpdateDevicesStackTest, EveryDownLoadAfterOneRefreshReachesTheCard) {
  Updater updater;
  updater.Refresh();
  EXPECT_TRUE(updater.EnterIsp(0).ok);
  // Changes the answer between two calls on the same table and client: the second must send the
  // APDU again and judge the new answer, not reuse the first result.
  card().SetResponse({0x63, 0x00});
  EXPECT_EQ(updater.EnterIsp(0).message, brennor::kMsgEnterIspError);
  EXPECT_EQ(card().ReceivedApdus(), (std::vector<Bytes>{kEnterIspApdu, kEnterIspApdu}));
}

// With no card to talk to, the command is skipped silently and ok stays true, since ok says
// whether the worker starts, not whether a card answered.
TEST_F(UpdateDevicesStackTest, EmptyReaderStartsTheWorkerWithoutSendingAnything) {
  Updater updater;
  updater.Refresh();
  ASSERT_EQ(updater.table.rows[1].productName, emptyReader());
  const auto result = updater.EnterIsp(1);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.message, "");
  EXPECT_TRUE(card().ReceivedApdus().empty());
}

TEST_F(NoPcscdUpdateDevicesTest, RefreshListsOnlyHidReadersAndSaysNothingAboutPcsc) {
  struct Case {
    int hidReaders;
    std::vector<Row> rows;
    reader_link::Outcome refreshed;
  };
  // A missing service is not reported in either case: one HID reader makes the refresh a success,
  // and none gives the plain no-device failure.
  const Case cases[] = {
      {1,
       {{kKindHid, "Simulated Reader"}},
       reader_link::Outcome::Success(reader_link::kMsgFindDeviceOk)},
      {0,
       {},
       reader_link::Outcome::Failure(reader_link::FailureKind::kNoReader,
                                     reader_link::kMsgNoDevice)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidReaders);
    reader_sim::SimBackend hid;
    for (int i = 0; i < c.hidReaders; ++i) hid.AddReader();
    auto pcsc = pcsc_link::MakeSystemPcscClient();
    DeviceTable table;
    EXPECT_EQ(brennor::RefreshUpdateDevices(hid, *pcsc, table), c.refreshed);
    EXPECT_EQ(Rows(table), c.rows);
  }
}

}  // namespace
}  // namespace pcsc_stack
