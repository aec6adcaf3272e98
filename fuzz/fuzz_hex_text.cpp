// Hex text of any kind: the codec both ways, the frame preview of the CMD box and the interval
// box's clamp. What the reader answers to such text is fuzz_reader_answers' part.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reader_actions/key_interval.h"
#include "reader_actions/test_command.h"
#include "reader_link/hex_codec.h"

using fuzz_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<std::uint8_t> bytes;
  const bool converted = reader_link::SharedHexCodec().HexTextToBytes(text, bytes);
  Check(converted == !text.empty());
  Check(bytes.size() == (text.size() + 1) / 2);
  Check(reader_link::SharedHexCodec().BytesToHexText(bytes.data(), bytes.size()).size() ==
        2 * bytes.size());

  const auto preview = tavrix::PreviewCommand(text);
  Check(!preview.ok || (preview.header.size() >= 6 && preview.xorText.size() == 2));

  const auto clamped = tavrix::ClampIntervalText(text);
  if (clamped) Check(*clamped == "255");
  return 0;
}
