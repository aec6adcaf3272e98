/*
 * Runs the key interval actions against simulated readers and checks both the returned message and
 * the reports that reached the reader. A reader has to be added before RefreshReaders, because the
 * table row that DefaultChoice picks comes from that discovery. The action then opens the row,
 * reads the parameters and, when setting, writes them back with a new interval. The model's output
 * log shows how far the sequence got, and the handle count shows that the device was closed again.
 */
#include "reader_actions/key_interval.h"

#include <gtest/gtest.h>

#include "reader_sim/sim_backend.h"

namespace tavrix {
namespace {

using reader_link::Report;

// Pads the given bytes with zeros to a whole report, so that a comparison also covers the unused
// tail. The head must fit in a Report, as the copy has no bound of its own.
Report Frame(const std::vector<std::uint8_t>& head) {
  Report r{};
  std::copy(head.begin(), head.end(), r.begin());
  return r;
}

TEST(KeyInterval, ClampOnLeavingTheBox) {
  struct Case {
    const char* typed;
    std::optional<std::string> shown;
  };
  // Nullopt means the box keeps its text. Blanks and tabs inside the number are skipped here, so
  // "2 5\t6" counts as 256 and becomes "255"; a minus sign also ends at "255", while "12abc" stays
  // as typed.
  const Case cases[] = {
      {"300", "255"},          {"255", std::nullopt}, {"7", std::nullopt},
      {"", std::nullopt},      {"0", std::nullopt},   {"-1", "255"},
      {"2 5\t6", "255"},       {" 256", "255"},       {"99999999999", "255"},
      {"12abc", std::nullopt}, {"abc", std::nullopt}, {"+255", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampIntervalText(c.typed), c.shown) << c.typed;
}

class SetTimeTest : public testing::Test {
 protected:
  // Adds a reader with the given faults and slot, refreshes the table and sets the interval
  // through the default choice. The faults count reports from the first one the action sends.
  std::string SetTime(std::string_view box, reader_sim::SimFaults faults = {},
                      std::uint8_t slot = 0) {
    auto& model = sim.AddReader(faults);
    model.slot = slot;
    RefreshReaders(sim, table);
    const auto outcome =
        SetKeyInterval({sim, table, reader_link::DefaultChoice(table), sleeper}, box);
    // The success flag and the success message must come together: neither may appear without the
    // other.
    EXPECT_EQ(outcome.ok, outcome.message == kMsgSetTimeOk) << outcome.message;
    return outcome.message;
  }
  std::vector<Report> Sent() {
    std::vector<Report> log;
    sim.WithReader(0, [&](reader_sim::SimReaderModel& m) { log = m.outputLog; });
    return log;
  }
  reader_sim::SimBackend sim;
  reader_link::DeviceTable table;
  reader_link::RecordingSleeper sleeper;
};

TEST_F(SetTimeTest, ReadsThenWritesWithTheSlotCopied) {
  EXPECT_EQ(SetTime("16", {}, 1), kMsgSetTimeOk);
  // The read goes first because the write carries the slot as well as the interval: slot 1 from
  // the answer returns in byte 7, so setting the time leaves it unchanged. The last byte is the
  // XOR from the length on: 04 ^ E1 = E5, and 07 ^ E2 ^ 10 ^ 01 = F4.
  const std::vector<Report> expected = {
      Frame({0x00, 0x00, 0x04, 0x00, 0xE1, 0xE5}),
      Frame({0x00, 0x00, 0x07, 0x00, 0xE2, 0x10, 0x00, 0x01, 0xF4})};
  EXPECT_EQ(Sent(), expected);
  sim.WithReader(0, [](reader_sim::SimReaderModel& m) {
    EXPECT_EQ(m.slot, 1);
    EXPECT_EQ(m.interval, 16);
  });
  // A single wait shows that both commands went through one opening of the reader.
  EXPECT_EQ(sleeper.waits, std::vector<std::uint32_t>{500});
  EXPECT_EQ(sim.OpenHandleCount(), 0u);
}

// Setting does not clamp: 300 is 0x12C, so its low byte 0x2C, which is 44, is sent. Clamping
// belongs to leaving the box.
TEST_F(SetTimeTest, IntervalByteIsTheLowEightBitsOfTheText) {
  struct Case {
    const char* box;
    std::uint8_t sent;
  };
  // The box text is read as it stands: a blank ends the number.
  const Case cases[] = {{"", 0}, {"0", 0}, {"255", 255}, {"300", 44}, {" 7x", 7}, {"1 6", 1}};
  for (const auto& c : cases) {
    // A new backend for each case starts with an empty log, so entry 0 is the read and entry 1 the
    // write.
    reader_sim::SimBackend backend;
    backend.AddReader();
    reader_link::DeviceTable t;
    RefreshReaders(backend, t);
    EXPECT_EQ(SetKeyInterval({backend, t, reader_link::DefaultChoice(t), sleeper}, c.box),
              reader_link::Outcome::Success(kMsgSetTimeOk))
        << c.box;
    backend.WithReader(0, [&](reader_sim::SimReaderModel& m) {
      ASSERT_EQ(m.outputLog.size(), 2u);
      EXPECT_EQ(m.outputLog[1][5], c.sent) << c.box;
    });
  }
}

TEST_F(SetTimeTest, FailuresStopTheSequence) {
  struct Case {
    const char* name;
    reader_sim::SimFaults faults;
    std::string_view message;
    std::size_t reportsSent;
  };
  // The message names the step that failed. A refused report was still received and is logged, but
  // one whose output fails is not, hence 2 against 1 for the two write cases. A failed read leaves
  // 1, as no write follows it.
  const Case cases[] = {
      {"read refused", {.refuseNth = 1}, kMsgReadParameterErr, 1},
      {"read input fails", {.failInputNth = 1}, kMsgReadParameterErr, 1},
      {"write refused", {.refuseNth = 2}, kMsgSetParameterErr, 2},
      {"write output fails", {.failOutputNth = 2}, kMsgSetParameterErr, 1},
  };
  for (const auto& c : cases) {
    reader_sim::SimBackend backend;
    backend.AddReader(c.faults);
    reader_link::DeviceTable t;
    RefreshReaders(backend, t);
    EXPECT_EQ(SetKeyInterval({backend, t, reader_link::DefaultChoice(t), sleeper}, "16").message,
              c.message)
        << c.name;
    backend.WithReader(0, [&](reader_sim::SimReaderModel& m) {
      EXPECT_EQ(m.outputLog.size(), c.reportsSent) << c.name;
    });
    EXPECT_EQ(backend.OpenHandleCount(), 0u) << c.name;
  }
  // An empty choice is turned down by its empty box text before any device is opened.
  EXPECT_EQ(SetKeyInterval({sim, table, {}, sleeper}, "16"),
            reader_link::Outcome::Failure(reader_link::FailureKind::kNoReader,
                                          reader_link::kMsgDeviceInvalid));
}

// What `watch` shows beside the pauses: the interval from frame byte 5 of the E1 answer, none
// when the reader does not answer, and the opening's own message when it cannot be opened.
TEST(ReadKeyInterval, TakesTheIntervalFromTheReadParametersAnswer) {
  const struct {
    const char* name;
    reader_sim::SimFaults faults;
    std::optional<std::uint8_t> interval;
    std::size_t reportsTaken;
  } cases[] = {
      {"answered", {}, 37, 1},
      {"refused", {.refuseNth = 1}, std::nullopt, 1},
      {"no answer", {.failInputNth = 1}, std::nullopt, 1},
      {"output fails", {.failOutputNth = 1}, std::nullopt, 0},
  };
  reader_link::RecordingSleeper sleeper;
  for (const auto& c : cases) {
    reader_sim::SimBackend backend;
    auto& model = backend.AddReader(c.faults);
    // Set apart from the 16 a simulated reader starts with, so a match can only come from the
    // answer.
    model.interval = 37;
    model.slot = 1;  // byte 7, next to the interval: not to be taken for it
    reader_link::DeviceTable t;
    RefreshReaders(backend, t);
    const auto read = ReadKeyInterval({backend, t, reader_link::DefaultChoice(t), sleeper});
    // Opening worked in each of these cases; a failed read shows only as a missing interval, so
    // the two failures stay distinguishable.
    EXPECT_TRUE(read.opened.ok) << c.name;
    EXPECT_EQ(read.interval, c.interval) << c.name;
    backend.WithReader(0, [&](reader_sim::SimReaderModel& m) {
      ASSERT_EQ(m.outputLog.size(), c.reportsTaken) << c.name;
      if (c.reportsTaken > 0) {
        EXPECT_EQ(m.outputLog[0], Frame({0x00, 0x00, 0x04, 0x00, 0xE1, 0xE5})) << c.name;
      }
      EXPECT_EQ(m.interval, 37) << "nothing written: " << c.name;
    });
    EXPECT_EQ(backend.OpenHandleCount(), 0u) << c.name;
  }
  reader_sim::SimBackend none;
  reader_link::DeviceTable empty;
  const auto read = ReadKeyInterval({none, empty, {}, sleeper});
  EXPECT_EQ(read.opened, reader_link::Outcome::Failure(reader_link::FailureKind::kNoReader,
                                                       reader_link::kMsgDeviceInvalid));
  EXPECT_FALSE(read.interval);
}

}  // namespace
}  // namespace tavrix
