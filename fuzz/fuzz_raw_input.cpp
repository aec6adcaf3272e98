// Keyboard interface paths as the system names them, and raw keyboard records of any kind:
// the path parsed, the reader's keyboards chosen among them, the records decoded.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "key_watch/raw_input.h"

using fuzz_support::Check;
using fuzz_support::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  // A few paths, each a length byte and its text, with a location chosen from two.
  std::vector<key_watch::KeyboardDevice> keyboards;
  const int count = input.Byte() % 4;
  for (int i = 0; i < count; ++i) {
    std::string path;
    const int length = input.Byte();
    for (int c = 0; c < length; ++c) path += static_cast<char>(input.Byte());
    const auto parsed = key_watch::ParseInterfacePath(path);
    Check(!parsed || !parsed->device.empty());
    keyboards.push_back({path, input.Bit() ? "USB(2)" : ""});
  }
  reader_link::ReaderEntry reader;
  reader.vendorId = input.Word();
  reader.productId = input.Word();
  if (input.Bit()) reader.location = "USB(2)";
  const auto paths = key_watch::ReaderKeyboardPaths(reader, keyboards);
  for (const auto& path : paths) {
    const auto parsed = key_watch::ParseInterfacePath(path);
    Check(parsed && parsed->vendorId == reader.vendorId && parsed->productId == reader.productId);
  }

  key_watch::RawKeyFeed feed(paths);
  key_watch::PressTracker tracker;
  std::vector<key_watch::KeyPress> presses;
  for (int i = 0; i < 64; ++i) {
    const std::string& device =
        keyboards.empty() ? std::string() : keyboards[input.Byte() % keyboards.size()].path;
    const key_watch::RawKey key{input.Word(), input.Word(), input.Word()};
    if (const auto event = feed.Take(device, key, key_watch::Micros(i))) {
      Check(feed.IsReaders(device));
      Check(event->code > 0 && event->code < 256);
      if (const auto press = tracker.Take(*event)) presses.push_back(*press);
    }
  }
  Check(key_watch::MeantText(presses).size() >= presses.size());
  return 0;
}
