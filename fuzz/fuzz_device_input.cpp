// What devices and image files hand the programs: product-string buffers, reports a host
// sends the simulated reader (the uhid program feeds it whatever the kernel delivers),
// answers to the enter-boot-mode command over HID and PC/SC, and firmware image bytes.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brennor/firmware_image.h"
#include "brennor/update_devices.h"
#include "fuzz_support.h"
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

class AnswerPcsc final : public brennor::PcscClient {
 public:
  explicit AnswerPcsc(std::vector<std::uint8_t> answer) : answer_(std::move(answer)) {}
  bool EstablishContext() override { return true; }
  std::optional<std::vector<std::string>> ListReaders() override {
    return std::vector<std::string>{"Fuzz PCD"};
  }
  bool Connect(const std::string&) override { return true; }
  std::optional<std::vector<std::uint8_t>> Transmit(std::span<const std::uint8_t>) override {
    return answer_;
  }
  void Disconnect() override {}

 private:
  std::vector<std::uint8_t> answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A product string buffer as a driver may fill it, terminator or not.
  reader_link::ProductBuffer buffer;
  buffer.fill(0xCC);
  std::copy(data, data + std::min(size, buffer.size()), buffer.begin());
  Check(reader_link::NarrowProductBuffer(buffer).size() <= buffer.size());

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

  // The same bytes as the reader's answer to the enter-boot-mode command, over HID and PC/SC.
  const reader_link::Report answer = ReportFrom(data, size);
  reader_link::DeviceTable table;
  AnswerPcsc pcsc(std::vector<std::uint8_t>(data, data + std::min<std::size_t>(size, 258)));
  fuzz_support::FixedAnswerBackend backend(answer);
  Check(brennor::RefreshUpdateDevices(backend, pcsc, table) == reader_link::kMsgFindDeviceOk);
  const brennor::ChipTag tag{'C', 'S', '3', '2'};
  for (int row = 0; row < table.count; ++row) {
    const auto entered =
        brennor::EnterIsp(backend, pcsc, table, {table.rows[row].productName, row}, tag);
    Check(entered.startWorker || entered.message == brennor::kMsgEnterIspError);
  }

  // The same bytes as a firmware image file.
  char path[] = "/tmp/fuzz_image_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    brennor::FirmwareImage& image = brennor::ProgramImage();
    const std::string loaded = brennor::LoadImage(path, image);
    Check(loaded.empty() == (size >= 4 && brennor::IsChipTag({data + size - 4, 4})));
    if (loaded.empty()) Check(image.length() == size);
  }
  unlink(path);
  return 0;
}
