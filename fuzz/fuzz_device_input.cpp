// What devices, services and image files hand the programs: product strings as the HID
// library gives them and as the driver's buffer holds them, the smart-card service's reader
// list, reports a host sends the simulated reader (the uhid program feeds it whatever the
// kernel delivers), answers to the enter-boot-mode command over HID and PC/SC, and firmware
// image bytes. Each reads the same input its own way.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "brennor/firmware_image.h"
#include "brennor/update_devices.h"
#include "fuzz_support.h"
#include "pcsc_link/pcsc_reader_list.h"
#include "reader_link/product_string.h"
#include "reader_link/reader_frame.h"
#include "reader_sim/sim_reader_model.h"

namespace {

using fuzz_support::Check;

reader_link::Report ReportFrom(const std::uint8_t* data, std::size_t size) {
  reader_link::Report report{};
  std::copy(data, data + std::min(size, report.size()), report.begin());
  return report;
}

class AnswerPcsc final : public pcsc_link::PcscClient {
 public:
  AnswerPcsc(std::optional<std::vector<std::string>> names, std::vector<std::uint8_t> answer)
      : names_(std::move(names)), answer_(std::move(answer)) {}
  reader_link::Outcome EstablishContext() override { return reader_link::Outcome::Success({}); }
  pcsc_link::ReaderList ListReaders() override {
    if (!names_) return pcsc_link::ReaderList::Failed({});
    return pcsc_link::ReaderList::Listed(*names_);
  }
  reader_link::Outcome Connect(const std::string&) override {
    return reader_link::Outcome::Success({});
  }
  pcsc_link::CardAnswer Transmit(std::span<const std::uint8_t>) override {
    return pcsc_link::CardAnswer::Answered(answer_);
  }
  void Disconnect() override {}

 private:
  std::optional<std::vector<std::string>> names_;
  std::vector<std::uint8_t> answer_;
};

// The reader list as the service would leave it: a reported length (two bytes, which may
// exceed the buffer) and the buffer's contents.
std::optional<std::vector<std::string>> ReaderListFrom(const std::uint8_t* data, std::size_t size) {
  pcsc_link::ReaderListBuffer buffer{};
  const std::size_t reported = size < 2 ? 0 : (std::size_t{data[0]} << 8 | data[1]) % 320;
  if (size > 2) std::copy(data + 2, data + std::min(size, 2 + buffer.size()), buffer.begin());
  auto names = pcsc_link::ParseReaderList(buffer, reported);
  if (names) {
    std::size_t used = 0;
    for (const auto& name : *names) {
      Check(!name.empty() && name.find('\0') == std::string::npos);
      used += name.size() + 1;
    }
    Check(used <= reported && reported <= buffer.size());
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A product string buffer as a driver may fill it, terminator or not.
  reader_link::ProductBuffer buffer;
  buffer.fill(0xCC);
  std::copy(data, data + std::min(size, buffer.size()), buffer.begin());
  Check(reader_link::NarrowProductBuffer(buffer).size() <= buffer.size());

  // The same bytes as the wide characters the HID library hands over.
  std::wstring wide(size / sizeof(wchar_t), L'\0');
  std::memcpy(wide.data(), data, wide.size() * sizeof(wchar_t));
  const std::u16string utf16 = reader_link::WideToUtf16(wide);
  Check(utf16.size() <= 2 * wide.size() && utf16.find(u'\0') == std::u16string::npos);
  Check(reader_link::NarrowProductString(utf16).size() <= reader_link::kProductBufferSize);

  // Every 65-byte slice is one report to the simulated reader, in either mode.
  reader_sim::SimReaderModel model;
  for (std::size_t at = 0; at < size; at += reader_link::kReportSize) {
    const auto answer = model.HandleOutput(ReportFrom(data + at, size - at));
    model.AfterInputReport();
    // A normal-mode frame never claims more than one report; boot-mode answers carry AA BB.
    Check(answer.response[0] == 0x00 &&
          (answer.response[1] == 0xAA || reader_link::FrameLength(answer.response) <= 63));
  }
  Check(model.ispImage.size() <= model.outputLog.size() * 54);

  // The same bytes as the service's reader list, and as the readers' answers to the
  // enter-boot-mode command over PC/SC and, one after another, over HID.
  fuzz_support::FuzzInput input(data, size);
  fuzz_support::ScriptedBackend backend(input);
  AnswerPcsc pcsc(ReaderListFrom(data, size),
                  std::vector<std::uint8_t>(data, data + std::min<std::size_t>(size, 258)));
  reader_link::DeviceTable table;
  brennor::RefreshUpdateDevices(backend, pcsc, table);
  const brennor::ChipTag tag{'C', 'S', '3', '2'};
  for (int row = 0; row < table.count; ++row) {
    const auto entered =
        brennor::EnterIsp(backend, pcsc, table, {table.rows[row].productName, row}, tag);
    // Every row is a listed reader, so only the reader's own refusal can fail the switch.
    Check(entered.ok == (entered.kind == reader_link::FailureKind::kNone));
    Check(entered.ok || entered.kind == reader_link::FailureKind::kReaderRefused);
    Check(backend.log.openDevices == 0);
  }

  // The same bytes as a firmware image file.
  char path[] = "/tmp/fuzz_image_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    brennor::FirmwareImage& image = brennor::ProgramImage();
    const auto loaded = brennor::LoadImage(path, image);
    Check(loaded.ok == (size >= 4 && brennor::IsChipTag({data + size - 4, 4})));
    if (loaded.ok) Check(image.length() == size);
  }
  unlink(path);
  return 0;
}
