/*
 * Tests the boot-mode frames byte by byte, then the exchange, then the whole download sequence.
 * FakeIspDevice stands in for the reader and can refuse or fail at a chosen report, while the
 * recording observer and sleeper keep what RunDownload told them. SequenceRun ties these together
 * for the usual case, and the logging classes write into one shared list where the order between
 * frames, reports and waits matters. Expected frames and messages are written out as literals, so
 * a changed constant in the code shows up here.
 */
#include "brennor/isp_protocol.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "brennor/firmware_image.h"
#include "reader_link/reader_frame.h"

namespace brennor {
namespace {

using reader_link::Report;

// Takes ints so that characters and hex values can be mixed without a cast for each one.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Byte i is i + 1, wrapping to 0 after 255. Starting at 1 keeps the first data byte apart from the
// zeros of an unfilled frame.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), std::uint8_t{1});
  return v;
}

// An ISP device that records every frame and answers status 0 unless told otherwise
// (counting output reports from 1).
class FakeIspDevice final : public reader_link::HidDevice {
 public:
  std::vector<Report> sent;
  // Status byte for the answer to the n-th report, the first being 1. Reports not listed are
  // answered with 0, which means accepted.
  std::map<std::size_t, std::uint8_t> statusAt;
  // Number of the report whose sending fails. Zero never matches, because the report is recorded
  // before the count is compared.
  std::size_t failOutputAt = 0;
  // The same count for the answer: the report with this number goes out, but reading its answer
  // fails.
  std::size_t failInputAt = 0;
  // Leaves out the AA BB marker of the answer, to show that the exchange does not depend on it.
  bool garbleMarker = false;

  reader_link::Outcome SendOutputReport(const Report& report) override {
    sent.push_back(report);
    if (sent.size() == failOutputAt) return reader_link::SendFailed("Broken pipe");
    return reader_link::Outcome::Success({});
  }
  // Echoes the command of the last report, so a report must have been sent first. The buffer is
  // cleared to keep an earlier answer from showing through.
  reader_link::Outcome GetInputReport(Report& report) override {
    if (sent.size() == failInputAt) return reader_link::ReadFailed("Broken pipe");
    report.fill(0);
    report[1] = garbleMarker ? 0x00 : 0xAA;
    report[2] = garbleMarker ? 0x00 : 0xBB;
    report[4] = sent.back()[4];
    const auto it = statusAt.find(sent.size());
    report[5] = it == statusAt.end() ? 0x00 : it->second;
    return reader_link::Outcome::Success({});
  }
};

// One observer call. Fields the kind does not use stay zero or empty, so the defaulted comparison
// can look at all of them.
struct Event {
  char kind;  // 'S' status, 'R' range, 'P' position
  std::uint32_t value;
  std::string text;
  bool operator==(const Event&) const = default;
};

// Keeps the calls twice: in one list that shows their order, and in separate lists for tests that
// look at a single kind.
class RecordingObserver final : public DownloadObserver {
 public:
  std::vector<Event> events;
  std::vector<std::string> statuses;
  std::vector<std::uint32_t> positions;
  std::uint32_t range = 0;
  // Counts the reported positions, position 0 included, so a value of 3 stops after two blocks.
  std::size_t stopAfterPositions = 0;  // 0: never

  void OnStatus(std::string_view message) override {
    statuses.emplace_back(message);
    events.push_back({'S', 0, std::string(message)});
  }
  void OnProgressRange(std::uint32_t maximum) override {
    range = maximum;
    events.push_back({'R', maximum, {}});
  }
  void OnProgressPosition(std::uint32_t position) override {
    positions.push_back(position);
    events.push_back({'P', position, {}});
  }
  bool StopRequested() override {
    return stopAfterPositions != 0 && positions.size() >= stopAfterPositions;
  }
};

// Both commands carry no data, so their length is 3. The check byte follows from it: 03 ^ 31 ^ FF
// = CD for the erase and 03 ^ 33 ^ FF = CF for the finish.
TEST(IspFrame, EraseAndFinishFrames) {
  const auto erase = BuildIspFrame(isp::kErase);
  const auto finish = BuildIspFrame(isp::kFinish);
  ASSERT_TRUE(erase && finish);
  Report expectedErase{0x00, 0xAA, 0xBB, 0x03, 0x31, 0xFF, 0xCD};
  Report expectedFinish{0x00, 0xAA, 0xBB, 0x03, 0x33, 0xFF, 0xCF};
  EXPECT_EQ(*erase, expectedErase);
  EXPECT_EQ(*finish, expectedFinish);
}

TEST(IspFrame, FullBlockAtOffset32) {
  const auto data = Counting(32);
  const auto frame = BuildIspFrame(isp::kWrite, data, 0x20);
  ASSERT_TRUE(frame);
  // Length 0x27 is 39, the 32 data bytes and the seven before them; 0x20 comes twice, as data
  // count and as the low byte of the offset.
  const auto head = Bytes({0x00, 0xAA, 0xBB, 0x27, 0x32, 0x20, 0x00, 0x00, 0x00, 0x20});
  EXPECT_TRUE(std::equal(head.begin(), head.end(), frame->begin()));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), frame->begin() + 10));
  EXPECT_EQ((*frame)[42], reader_link::XorCheckByte(frame->data() + 3, 39));
  // The rest of the report must be zero, so nothing may be written past the check byte.
  EXPECT_TRUE(std::all_of(frame->begin() + 43, frame->end(), [](auto b) { return b == 0; }));
}

// A short block keeps the same layout with smaller counts: length 0x0B is 4 + 7, and the check
// byte moves up to byte 14, right after the data.
TEST(IspFrame, LastFourBytesOfA100ByteImage) {
  const auto data = Bytes({'N', '3', '2', 'G'});
  const auto frame = BuildIspFrame(isp::kWrite, data, 0x60);
  ASSERT_TRUE(frame);
  const auto x = static_cast<std::uint8_t>(0x0B ^ 0x32 ^ 0x04 ^ 0x60 ^ 'N' ^ '3' ^ '2' ^ 'G');
  Report expected{0x00, 0xAA, 0xBB, 0x0B, 0x32, 0x04, 0x00, 0x00,
                  0x00, 0x60, 'N',  '3',  '2',  'G',  x};
  EXPECT_EQ(*frame, expected);
}

TEST(IspFrame, OffsetIsBigEndianAndDataLimitIs54) {
  const auto frame = BuildIspFrame(isp::kWrite, Counting(1), 0x01020304);
  ASSERT_TRUE(frame);
  EXPECT_EQ(std::vector<std::uint8_t>(frame->begin() + 6, frame->begin() + 10),
            Bytes({1, 2, 3, 4}));

  const auto largest = BuildIspFrame(isp::kWrite, Counting(54), 0);
  ASSERT_TRUE(largest);
  EXPECT_EQ((*largest)[3], 61);
  // XOR over the 61 covered bytes and their check byte gives zero when the check byte is right.
  EXPECT_EQ(reader_link::XorCheckByte(largest->data() + 3, 62), 0);  // check byte at byte 64

  EXPECT_FALSE(BuildIspFrame(isp::kWrite, Counting(55), 0));
  FakeIspDevice device;
  EXPECT_EQ(IspExchange(device, isp::kWrite, Counting(55), 0).kind,
            reader_link::FailureKind::kBadInput);
  // The block of 55 bytes was refused before any report went out.
  EXPECT_TRUE(device.sent.empty());
}

// One device serves four exchanges and its count runs on, so each setting names the next report:
// the second is refused, the third fails to send and the fourth gets no answer.
TEST(IspExchangeRule, OnlyStatusByteFiveCounts) {
  FakeIspDevice device;
  device.garbleMarker = true;
  using reader_link::FailureKind;
  EXPECT_TRUE(IspExchange(device, isp::kErase));
  device.statusAt[2] = 0x80;
  EXPECT_EQ(IspExchange(device, isp::kErase).kind, FailureKind::kReaderRefused);
  device.failOutputAt = 3;
  EXPECT_EQ(IspExchange(device, isp::kErase).kind, FailureKind::kDeviceIo);
  device.failInputAt = 4;
  EXPECT_EQ(IspExchange(device, isp::kErase).kind, FailureKind::kDeviceIo);
}

// Runs a complete download in the constructor, so a test only has to look at the members
// afterwards. The device's statuses are set before the run starts.
struct SequenceRun {
  FakeIspDevice device;
  RecordingObserver observer;
  reader_link::RecordingSleeper sleeper;
  std::string result;
  reader_link::FailureKind kind = reader_link::FailureKind::kNone;

  explicit SequenceRun(const std::vector<std::uint8_t>& image,
                       std::map<std::size_t, std::uint8_t> statusAt = {}) {
    device.statusAt = std::move(statusAt);
    const auto outcome = RunDownload(device, image, sleeper, observer);
    // Holds for each run, good or bad: the success text and the ok flag must go together.
    EXPECT_EQ(outcome.ok, outcome.message == kMsgDownloadOk) << outcome.message;
    result = outcome.message;
    kind = outcome.kind;
  }
  // Offset and data count of each write frame, in the order sent. The offset is put together from
  // its four bytes, so a wrong byte order would show here.
  std::vector<std::pair<std::uint32_t, std::size_t>> Writes() const {
    std::vector<std::pair<std::uint32_t, std::size_t>> out;
    for (const Report& r : device.sent) {
      if (r[4] != isp::kWrite) continue;
      out.emplace_back((r[6] << 24) | (r[7] << 16) | (r[8] << 8) | r[9], r[5]);
    }
    return out;
  }
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> out;
    for (const Report& r : device.sent) out.push_back(r[4]);
    return out;
  }
};

// Two full blocks give a range of 2, but the positions run to 3, because the finish is reported as
// one step more.
TEST(DownloadSequence, SixtyFourBytesInTwoBlocksWithEveryReport) {
  SequenceRun run(Counting(64));
  EXPECT_EQ(run.result, "Download successful!");
  EXPECT_EQ(run.Commands(), Bytes({0x31, 0x32, 0x32, 0x33}));
  EXPECT_EQ(run.Writes(), (std::vector<std::pair<std::uint32_t, std::size_t>>{{0, 32}, {32, 32}}));
  const std::vector<Event> expected{
      {'S', 0, "Read file!"},          {'R', 2, {}}, {'P', 0, {}}, {'S', 0, "Erasing chip flash!"},
      {'S', 0, "Downloading ... ..."}, {'P', 1, {}}, {'P', 2, {}}, {'P', 3, {}},
      {'S', 0, "Download successful!"}};
  EXPECT_EQ(run.observer.events, expected);
  EXPECT_EQ(run.sleeper.waits, (std::vector<std::uint32_t>{300, 2000, 1, 1}));
}

// Device frames, observer reports and waits in one list, so the place of each wait shows.
struct SharedLog {
  std::vector<std::string> entries;
};

// Writes each command into the shared log before passing the report on to a FakeIspDevice, which
// gives the answers.
class LoggingIspDevice final : public reader_link::HidDevice {
 public:
  explicit LoggingIspDevice(SharedLog& log) : m_log(log) {}
  reader_link::Outcome SendOutputReport(const Report& report) override {
    switch (report[4]) {
      case isp::kErase:
        m_log.entries.push_back("erase");
        break;
      case isp::kWrite:
        // The two low offset bytes are enough for the 64-byte image used with this log.
        m_log.entries.push_back("write@" + std::to_string((report[8] << 8) | report[9]));
        break;
      case isp::kFinish:
        m_log.entries.push_back("finish");
        break;
      default:
        m_log.entries.push_back("frame " + std::to_string(report[4]));
    }
    return m_device.SendOutputReport(report);
  }
  reader_link::Outcome GetInputReport(Report& report) override {
    return m_device.GetInputReport(report);
  }

 private:
  SharedLog& m_log;
  FakeIspDevice m_device;
};

class LoggingObserver final : public DownloadObserver {
 public:
  explicit LoggingObserver(SharedLog& log) : m_log(log) {}
  void OnStatus(std::string_view message) override {
    m_log.entries.push_back("status " + std::string(message));
  }
  void OnProgressRange(std::uint32_t maximum) override {
    m_log.entries.push_back("range " + std::to_string(maximum));
  }
  void OnProgressPosition(std::uint32_t position) override {
    m_log.entries.push_back("pos " + std::to_string(position));
  }

 private:
  SharedLog& m_log;
};

// Notes the wait without sleeping, so the two-second pause costs the test no time.
class LoggingSleeper final : public reader_link::Sleeper {
 public:
  explicit LoggingSleeper(SharedLog& log) : m_log(log) {}
  void SleepMs(std::uint32_t ms) override { m_log.entries.push_back("wait " + std::to_string(ms)); }

 private:
  SharedLog& m_log;
};

TEST(DownloadSequence, EachWaitFallsInItsPlace) {
  // 300 ms between the range and position 0; 2 s between the erase status and the first erase;
  // 1 ms after each block's position, none before the first write.
  SharedLog log;
  LoggingIspDevice device(log);
  LoggingObserver observer(log);
  LoggingSleeper sleeper(log);
  EXPECT_EQ(RunDownload(device, Counting(64), sleeper, observer),
            reader_link::Outcome::Success("Download successful!"));
  // Comparing the whole list catches a wait that has the right length but stands in the wrong
  // place, which separate lists would miss.
  const std::vector<std::string> expected{"status Read file!",
                                          "range 2",
                                          "wait 300",
                                          "pos 0",
                                          "status Erasing chip flash!",
                                          "wait 2000",
                                          "erase",
                                          "status Downloading ... ...",
                                          "write@0",
                                          "pos 1",
                                          "wait 1",
                                          "write@32",
                                          "pos 2",
                                          "wait 1",
                                          "finish",
                                          "pos 3",
                                          "status Download successful!"};
  EXPECT_EQ(log.entries, expected);
}

// 100 / 32 gives a range of 3, while four writes are needed. The positions therefore pass the
// range: 4 for the short block and 5 for the finish.
TEST(DownloadSequence, HundredBytesEndWithAShortBlock) {
  const auto image = Counting(100);
  SequenceRun run(image);
  EXPECT_EQ(run.result, "Download successful!");
  EXPECT_EQ(run.Writes(), (std::vector<std::pair<std::uint32_t, std::size_t>>{
                              {0x00, 32}, {0x20, 32}, {0x40, 32}, {0x60, 4}}));
  // Index 0 is the erase and 1 to 4 are the writes, so this is the block at offset 0x60.
  const Report& last = run.device.sent[4];
  EXPECT_TRUE(std::equal(image.begin() + 96, image.end(), last.begin() + 10));
  EXPECT_EQ(run.observer.range, 3u);
  EXPECT_EQ(run.observer.positions, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

// Less than one block: the range is 4 / 32 = 0, yet one write of four bytes must go out.
TEST(DownloadSequence, ChipTagAloneIsOneWrite) {
  SequenceRun run(Bytes({'C', 'S', '3', '2'}));
  EXPECT_EQ(run.Writes(), (std::vector<std::pair<std::uint32_t, std::size_t>>{{0, 4}}));
  EXPECT_EQ(run.observer.range, 0u);
}

// The largest image allowed is 4194304 bytes, or 131072 blocks of 32. It divides evenly, so here
// the position of the last block equals the range.
TEST(DownloadSequence, FullImageRangeReachesTheLastBlock) {
  SequenceRun run(std::vector<std::uint8_t>(kImageBufferSize, 0xA5));
  EXPECT_EQ(run.result, "Download successful!");
  EXPECT_EQ(run.observer.range, 131072u);
  ASSERT_GE(run.observer.positions.size(), 2u);
  // The last but one position, since the finish adds another after the final block.
  EXPECT_EQ(run.observer.positions.end()[-2], 131072u);
  EXPECT_EQ(run.Writes().size(), 131072u);
  // The waits before position 0 and before the erase, then one for each block.
  EXPECT_EQ(run.sleeper.waits.size(), 2u + 131072u);
}

// Report 1 is the first erase. The waits are the same as in a run without a refusal, which shows
// that no pause comes before the second try.
TEST(DownloadSequence, RefusedFirstEraseIsSentAgainAtOnce) {
  SequenceRun run(Counting(64), {{1, 0x01}});
  EXPECT_EQ(run.result, "Download successful!");
  EXPECT_EQ(run.Commands(), Bytes({0x31, 0x31, 0x32, 0x32, 0x33}));
  EXPECT_EQ(run.sleeper.waits, (std::vector<std::uint32_t>{300, 2000, 1, 1}));
}

// Two refusals with different non-zero statuses end the run before any write, and its message is
// not the one for an aborted download.
TEST(DownloadSequence, TwoRefusedErasesEndIt) {
  SequenceRun run(Counting(64), {{1, 0x01}, {2, 0xFF}});
  EXPECT_EQ(run.result, "Erase chip flash failed!");
  EXPECT_EQ(run.kind, reader_link::FailureKind::kReaderRefused);
  EXPECT_EQ(run.Commands(), Bytes({0x31, 0x31}));
  EXPECT_EQ(run.observer.statuses.back(), "Erase chip flash failed!");
}

// Report 3 is the second write, so position 1 has been reported and position 2 must not be.
TEST(DownloadSequence, RefusedWriteAbortsAtOnce) {
  SequenceRun run(Counting(100), {{3, 0x02}});
  EXPECT_EQ(run.result, "Download aborted!");
  EXPECT_EQ(run.kind, reader_link::FailureKind::kReaderRefused);
  EXPECT_EQ(run.Commands(), Bytes({0x31, 0x32, 0x32}));  // no retry, no finish
  EXPECT_EQ(run.observer.positions, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(run.observer.statuses.back(), "Download aborted!");
}

TEST(DownloadSequence, FailedHidCallsDuringWritesAbort) {
  for (const bool output : {true, false}) {
    FakeIspDevice device;
    (output ? device.failOutputAt : device.failInputAt) = 2;
    RecordingObserver observer;
    reader_link::RecordingSleeper sleeper;
    EXPECT_EQ(
        RunDownload(device, Counting(64), sleeper, observer),
        reader_link::Outcome::Failure(reader_link::FailureKind::kDeviceIo, "Download aborted!"));
    // The same count in both cases, as the fake records a report before it lets the sending fail.
    EXPECT_EQ(device.sent.size(), 2u);
  }
}

// Report 4 is the finish. Its refusal changes neither the result nor the last position.
TEST(DownloadSequence, RefusedFinishStillSucceeds) {
  SequenceRun run(Counting(64), {{4, 0x01}});
  EXPECT_EQ(run.Commands(), Bytes({0x31, 0x32, 0x32, 0x33}));
  EXPECT_EQ(run.result, "Download successful!");
  EXPECT_EQ(run.observer.positions.back(), 3u);
}

// 200 bytes would need seven writes. The stop is seen before the third one, so the run ends
// between two blocks.
TEST(DownloadSequence, StopRequestSendsNoFurtherBlock) {
  FakeIspDevice device;
  RecordingObserver observer;
  observer.stopAfterPositions = 3;  // position 0 and two blocks
  reader_link::RecordingSleeper sleeper;
  EXPECT_EQ(
      RunDownload(device, Counting(200), sleeper, observer),
      reader_link::Outcome::Failure(reader_link::FailureKind::kInterrupted, "Download aborted!"));
  EXPECT_EQ(device.sent.size(), 3u);  // erase and two writes, no finish
}

}  // namespace
}  // namespace brennor
