/*
 * Drives a fake client through the recording client, parses the recorded text, and repeats the
 * same calls on a replay client. This checks the direct results, the replayed ones and, for
 * failures, the written lines too. The fake is moved into the recording client, so its behaviour
 * has to be set beforehand. Replay is asked for the same calls in the recorded order, with the
 * same reader name and APDU.
 */
#include "pcsc_link/pcsc_recording.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "pcsc_link/fake_pcsc_client.h"

namespace pcsc_link {
namespace {

// Each call's failure comes back from the recording client as the service gave it, is written
// with the service's words, and replays with the same kind and words.
TEST(PcscRecording, FailuresKeepTheirKindAndReasonThroughRecordAndReplay) {
  auto fake = std::make_unique<testing::FakePcscClient>();
  // One fault for each of the four calls, so that each failure carries a code of its own and a
  // mix-up between calls would show.
  fake->serviceRunning = false;
  fake->readers = std::nullopt;
  fake->connectOk = false;
  fake->answer = std::nullopt;
  reader_link::Recorder recorder("brennor-cli 9.9", {});
  auto recording = MakeRecordingPcscClient(std::move(fake), recorder);
  const std::array<std::uint8_t, 2> apdu{0x00, 0xA4};
  // A braced list is evaluated from left to right, so the calls are recorded in the order written
  // here. Storing them as Outcome keeps only success, kind and reason; names and bytes are left to
  // the other test.
  const reader_link::Outcome recorded[] = {recording->EstablishContext(), recording->ListReaders(),
                                           recording->Connect("Card PCD 00 00"),
                                           recording->Transmit(apdu)};
  // Rows follow the order of the calls, since one index is used for all three arrays. In `line`, a
  // space inside a field is written as \x20 because plain spaces separate the fields: the reader
  // name becomes Card\x20PCD\x2000\x2000.
  const struct {
    reader_link::FailureKind kind;
    const char* reason;
    const char* line;
  } expected[] = {
      {reader_link::FailureKind::kCannotOpen, "SCARD_E_NO_SERVICE (0x8010001D)",
       "pcsc-establish fail SCARD_E_NO_SERVICE\\x20(0x8010001D)"},
      {reader_link::FailureKind::kNoReader, "SCARD_E_NO_READERS_AVAILABLE (0x8010002E)",
       "pcsc-list fail SCARD_E_NO_READERS_AVAILABLE\\x20(0x8010002E)"},
      {reader_link::FailureKind::kCannotOpen, "SCARD_E_NO_SMARTCARD (0x8010000C)",
       "pcsc-connect Card\\x20PCD\\x2000\\x2000 fail SCARD_E_NO_SMARTCARD\\x20(0x8010000C)"},
      {reader_link::FailureKind::kDeviceIo, "SCARD_E_COMM_DATA_LOST (0x8010002F)",
       "pcsc-transmit 00A4 fail SCARD_E_COMM_DATA_LOST\\x20(0x8010002F)"},
  };
  const std::string text = recorder.Text(1);
  std::string error;
  auto replay = reader_link::Replay::Parse(text, &error);
  ASSERT_TRUE(replay) << error;
  auto replaying = MakeReplayPcscClient(*replay);
  const reader_link::Outcome replayed[] = {replaying->EstablishContext(), replaying->ListReaders(),
                                           replaying->Connect("Card PCD 00 00"),
                                           replaying->Transmit(apdu)};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& e = expected[i];
    EXPECT_FALSE(recorded[i].ok) << e.line;
    EXPECT_EQ(recorded[i].kind, e.kind) << e.line;
    EXPECT_EQ(recorded[i].reason, e.reason) << e.line;
    // The leading separator and the closing newline are part of the search, so extra text at the
    // end of a line fails too.
    EXPECT_NE(text.find(std::string(" - ") + e.line + "\n"), std::string::npos) << e.line << "\n"
                                                                                << text;
    EXPECT_EQ(replayed[i], recorded[i]) << e.line;
    // Checked by itself, so the words are covered whether or not the comparison of outcomes looks
    // at them.
    EXPECT_EQ(replayed[i].reason, e.reason) << e.line;
  }
}

// What succeeds replays with its names and the card's bytes.
TEST(PcscRecording, AnswersReplayWithTheirContent) {
  auto fake = std::make_unique<testing::FakePcscClient>();
  fake->readers = std::vector<std::string>{"Card PCD 00 00", "Other"};
  // 63 00 is not the success status 90 00, but the exchange itself worked: it has to replay as a
  // successful outcome holding these two bytes, not as a failure.
  fake->answer = std::vector<std::uint8_t>{0x63, 0x00};
  reader_link::Recorder recorder("brennor-cli 9.9", {});
  auto recording = MakeRecordingPcscClient(std::move(fake), recorder);
  const std::array<std::uint8_t, 2> apdu{0x00, 0xA4};
  ASSERT_TRUE(recording->EstablishContext());
  EXPECT_EQ(recording->ListReaders().names, (std::vector<std::string>{"Card PCD 00 00", "Other"}));
  ASSERT_TRUE(recording->Connect("Card PCD 00 00"));
  EXPECT_EQ(recording->Transmit(apdu).bytes, (std::vector<std::uint8_t>{0x63, 0x00}));

  std::string error;
  // The text is taken after the four recorded calls, so the replay has an answer for each of them.
  auto replay = reader_link::Replay::Parse(recorder.Text(0), &error);
  ASSERT_TRUE(replay) << error;
  auto replaying = MakeReplayPcscClient(*replay);
  EXPECT_TRUE(replaying->EstablishContext());
  EXPECT_EQ(replaying->ListReaders().names, (std::vector<std::string>{"Card PCD 00 00", "Other"}));
  EXPECT_TRUE(replaying->Connect("Card PCD 00 00"));
  const auto answer = replaying->Transmit(apdu);
  EXPECT_TRUE(answer);
  EXPECT_EQ(answer.bytes, (std::vector<std::uint8_t>{0x63, 0x00}));
}

}  // namespace
}  // namespace pcsc_link
