// Hex text of any kind, and a reader whose every answer is arbitrary bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "reader_actions/key_interval.h"
#include "reader_actions/test_command.h"
#include "reader_link/hex_codec.h"
#include "reader_link/reader_frame.h"

using fuzz_support::Check;
using fuzz_support::FixedAnswerBackend;

// The first byte says how many of the following bytes make the reader's answer (the rest of
// the 65 bytes stay zero); everything after that is the typed text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t answerLength =
      std::min<std::size_t>(size - 1, data[0] % (reader_link::kReportSize + 1));
  reader_link::Report answer{};
  std::copy(data + 1, data + 1 + answerLength, answer.begin());
  const std::string text(reinterpret_cast<const char*>(data) + 1 + answerLength,
                         size - 1 - answerLength);

  std::vector<std::uint8_t> bytes;
  const bool converted = reader_link::SharedHexCodec().HexTextToBytes(text, bytes);
  Check(converted == !text.empty());
  Check(bytes.size() == (text.size() + 1) / 2);
  Check(reader_link::SharedHexCodec().BytesToHexText(bytes.data(), bytes.size()).size() ==
        2 * bytes.size());

  const auto preview = tavrix::PreviewCommand(text);
  Check(!preview.ok || (preview.header.size() >= 6 && preview.xorText.size() == 2));

  FixedAnswerBackend backend(answer);
  reader_link::DeviceTable table;
  reader_link::RefreshReaders(backend, table);
  reader_link::RecordingSleeper sleeper;
  const reader_link::ReaderAccess access{backend, table, reader_link::DefaultChoice(table),
                                         sleeper};
  const auto sent = tavrix::SendTestCommand(access, text);
  if (sent.responseText) Check(sent.responseText->size() <= 128);
  tavrix::SetKeyInterval(access, text);
  tavrix::ClampIntervalText(text);
  return 0;
}
