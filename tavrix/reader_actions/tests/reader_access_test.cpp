#include "reader_actions/reader_access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "reader_link/reader_frame.h"
#include "reader_sim/sim_backend.h"
#include "tavrix_profile/profile.h"

namespace tavrix {
namespace {

using reader_link::BuildCommandFrame;
using reader_link::DefaultChoice;
using reader_link::DeviceTable;
using reader_link::ErrnoText;
using reader_link::FailureKind;
using reader_link::HidDeviceInfo;
using reader_link::kKindHid;
using reader_link::kMsgDeviceInvalid;
using reader_link::kMsgFindDeviceOk;
using reader_link::kMsgNoDevice;
using reader_link::kMsgOpenFailure;
using reader_link::Outcome;
using reader_link::ReaderChoice;
using reader_link::RecordingSleeper;
using reader_link::Report;
using reader_link::SendNamedCommand;
using reader_sim::SimBackend;
namespace cmd = reader_link::cmd;

HidDeviceInfo Plain(std::uint16_t vid, std::uint16_t pid, std::u16string name) {
  return {"", vid, pid, std::move(name), 0xFF00, 1, {}, {}};
}

std::vector<std::string> Names(const DeviceTable& t) {
  std::vector<std::string> names;
  for (int i = 0; i < t.count; ++i) names.push_back(t.rows[i].productName);
  return names;
}

// Refresh starts from an empty list and lists Tavrix's readers only, leaving those the updater
// alone lists; the table keeps the filter so an action finds the same devices again.
TEST(TavrixRefresh, ListsTavrixReadersOnly) {
  SimBackend sim;
  sim.AddPlainDevice(Plain(0x19F5, 0x1004, u"Updater Only"));
  sim.AddReader();
  sim.AddPlainDevice(Plain(0x10C4, 0x0007, u"Old Reader"));
  sim.AddPlainDevice(Plain(0x19F5, 0x1103, u"Second"));
  DeviceTable table;
  table.Add(kKindHid, "stale");
  EXPECT_EQ(RefreshReaders(sim, table), Outcome::Success(kMsgFindDeviceOk));
  EXPECT_THAT(Names(table), testing::ElementsAre("Simulated Reader", "Second"));
  EXPECT_EQ(table.hidFilter, kProfile.acceptsIds);

  SimBackend onlyTheUpdaters;
  onlyTheUpdaters.AddPlainDevice(Plain(0x10C4, 0x0007, u"Old Reader"));
  EXPECT_EQ(RefreshReaders(onlyTheUpdaters, table),
            Outcome::Failure(reader_link::FailureKind::kNoReader, kMsgNoDevice));
  EXPECT_EQ(table.count, 0);
}

TEST(OpenChosenReader, MessagesAndWait) {
  SimBackend sim;
  sim.AddReader();
  DeviceTable table;
  RefreshReaders(sim, table);
  RecordingSleeper sleeper;

  struct Case {
    ReaderChoice choice;
    std::string_view message;
  };
  const Case failures[] = {
      {{"", -1}, kMsgDeviceInvalid},
      {{"typed text", -1}, kMsgDeviceInvalid},
      {{"Simulated Reader", 3}, kMsgDeviceInvalid},
  };
  for (const auto& c : failures) {
    const auto opened = OpenChosenReader(sim, table, c.choice, sleeper);
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.message, c.message);
  }
  EXPECT_TRUE(sleeper.waits.empty());

  {
    const auto opened = OpenChosenReader(sim, table, DefaultChoice(table), sleeper);
    EXPECT_TRUE(opened);
    EXPECT_EQ(sim.OpenHandleCount(), 1u);
  }
  EXPECT_EQ(sim.OpenHandleCount(), 0u);
  EXPECT_EQ(sleeper.waits, (std::vector<std::uint32_t>{500}));

  // Unplugged after the refresh: still listed, but it cannot be opened.
  sim.WithReader(0, [](reader_sim::SimReaderModel& m) {
    auto frame = BuildCommandFrame(cmd::kEnterIsp, std::vector<std::uint8_t>{1, 2, 3, 4});
    m.HandleOutput(*frame);
    m.AfterInputReport();
  });
  const auto gone = OpenChosenReader(sim, table, DefaultChoice(table), sleeper);
  EXPECT_EQ(gone.message, kMsgOpenFailure);
  EXPECT_EQ(gone.reason, ErrnoText(ENODEV));
}

// The system's reason travels with an open failure; a success carries none, even after a
// failed open of another device.
TEST(OpenChosenReader, OpenFailureCarriesTheSystemsReason) {
  SimBackend sim;
  sim.AddPlainDevice(Plain(0x19F5, 0x1009, u"Locked"), FailureKind::kAccessDenied);
  sim.AddReader();
  DeviceTable table;
  table.Add(kKindHid, "Locked");
  table.Add(kKindHid, "Simulated Reader");
  RecordingSleeper sleeper;
  const auto locked = OpenChosenReader(sim, table, {"Locked", 0}, sleeper);
  EXPECT_EQ(locked, Outcome::Failure(reader_link::FailureKind::kAccessDenied, kMsgOpenFailure));
  EXPECT_EQ(locked.reason, ErrnoText(EACCES));
  const auto reader = OpenChosenReader(sim, table, {"Simulated Reader", 1}, sleeper);
  EXPECT_TRUE(reader.ok);
  EXPECT_EQ(reader.reason, "");
}

TEST(OpenChosenReader, RowOfSameNamedReadersOpensItsOwnReader) {
  SimBackend sim;
  for (int i = 0; i < 3; ++i) sim.AddReader();
  // Not listed (ids not accepted, or refused): must not shift which reader a row opens.
  sim.AddPlainDevice(Plain(0x1234, 0x0001, u"Simulated Reader"));
  DeviceTable table;
  RefreshReaders(sim, table);
  ASSERT_EQ(table.count, 3);
  RecordingSleeper sleeper;
  for (int row = 0; row < 3; ++row) {
    const auto opened = OpenChosenReader(sim, table, {"Simulated Reader", row}, sleeper);
    ASSERT_TRUE(opened) << row;
    ASSERT_TRUE(
        SendNamedCommand(*opened.device, cmd::kWriteParameters,
                         std::vector<std::uint8_t>{static_cast<std::uint8_t>(100 + row), 0, 0}));
  }
  for (int row = 0; row < 3; ++row) {
    sim.WithReader(static_cast<std::size_t>(row), [row](reader_sim::SimReaderModel& m) {
      EXPECT_EQ(m.interval, 100 + row) << "row " << row << " wrote into another reader";
    });
  }
  EXPECT_EQ(sim.OpenHandleCount(), 0u);

  // The third reader gone: its row no longer opens anything.
  sim.WithReader(2, [](reader_sim::SimReaderModel& m) {
    auto frame = BuildCommandFrame(cmd::kEnterIsp, std::vector<std::uint8_t>{1, 2, 3, 4});
    m.HandleOutput(*frame);
    m.AfterInputReport();
  });
  EXPECT_EQ(OpenChosenReader(sim, table, {"Simulated Reader", 2}, sleeper).message,
            kMsgOpenFailure);
}

// A foreign device (ids no reader has) with the readers' name, enumerated before them: with
// the name on two rows, row 0 is the first reader, never the foreign device, whether the rows
// carry locations or not.
TEST(OpenChosenReader, ForeignDeviceWithAReadersNameIsNeverOpenedForRowZero) {
  for (const bool locations : {true, false}) {
    SimBackend sim;
    if (!locations) sim.WithoutLocations();
    sim.AddPlainDevice(Plain(0x0001, 0x0002, u"Simulated Reader"));
    sim.AddReader();
    sim.AddReader();
    DeviceTable table;
    RefreshReaders(sim, table);
    ASSERT_EQ(table.count, 2);
    EXPECT_EQ(table.rows[1].location, locations ? "sim-2" : "");
    RecordingSleeper sleeper;
    for (int row = 0; row < 2; ++row) {
      const auto opened = OpenChosenReader(sim, table, {"Simulated Reader", row}, sleeper);
      ASSERT_TRUE(opened) << row;
      Report response{};
      EXPECT_TRUE(SendNamedCommand(
          *opened.device, cmd::kWriteParameters,
          std::vector<std::uint8_t>{static_cast<std::uint8_t>(50 + row), 0, 0}, &response))
          << "row " << row << " (locations " << locations << ") opened the foreign device";
    }
    for (int row = 0; row < 2; ++row) {
      sim.WithReader(static_cast<std::size_t>(row), [&](reader_sim::SimReaderModel& m) {
        EXPECT_EQ(m.interval, 50 + row) << "locations " << locations;
      });
    }
  }
}

// A row with a location opens the device plugged in there, even when another device of the
// same name is enumerated first.
TEST(OpenChosenReader, RowWithALocationOpensTheDeviceThere) {
  SimBackend sim;
  sim.AddReader();
  sim.AddReader();
  DeviceTable table;
  RefreshReaders(sim, table);
  table.rows[0] = table.rows[1];  // a table of one row naming the second reader's port
  table.count = 1;
  RecordingSleeper sleeper;
  const auto opened = OpenChosenReader(sim, table, {"Simulated Reader", 0}, sleeper);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(
      SendNamedCommand(*opened.device, cmd::kWriteParameters, std::vector<std::uint8_t>{77, 0, 0}));
  sim.WithReader(1, [](reader_sim::SimReaderModel& m) { EXPECT_EQ(m.interval, 77); });
  sim.WithReader(0, [](reader_sim::SimReaderModel& m) { EXPECT_EQ(m.interval, 16); });
  table.rows[0].location = "elsewhere";
  EXPECT_EQ(OpenChosenReader(sim, table, {"Simulated Reader", 0}, sleeper).message,
            kMsgOpenFailure);
}

}  // namespace
}  // namespace tavrix
