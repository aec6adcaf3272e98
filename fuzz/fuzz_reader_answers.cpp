// Every procedure that talks to a reader, against a reader whose every answer comes from the
// fuzz input in turn: Set (its field texts from the input too), the script load, the key
// interval, Send, and the boot-mode download with the search for the boot-mode device.
#include <cstdint>
#include <string>
#include <string_view>

#include "brennor/update_devices.h"
#include "card_config/set_procedure.h"
#include "fuzz_support.h"
#include "reader_actions/key_interval.h"
#include "reader_actions/test_command.h"
#include "reader_link/number_text.h"
#include "reader_link/reader_frame.h"
#include "script_files/script_load.h"
#include "script_files/script_reader.h"

namespace {

using fuzz_support::Check;
using fuzz_support::FuzzInput;
using fuzz_support::ScriptedBackend;
namespace cmd = reader_link::cmd;

constexpr std::size_t kFieldText = 12;

tavrix::BlockTexts Blocks(FuzzInput& in) {
  tavrix::BlockTexts blocks;
  blocks.startBlockText = in.Text(kFieldText);
  blocks.blockNumText = in.Text(kFieldText);
  return blocks;
}

tavrix::SetInputs SetInputsFrom(FuzzInput& in) {
  tavrix::SetInputs s;
  const std::uint8_t radios = in.Byte();
  s.uid = (radios & 1) != 0;
  s.emvCardNumber = (radios & 2) != 0;
  s.iso14443aData = (radios & 4) != 0;
  s.iso14443bData = (radios & 8) != 0;
  s.iso15693Data = (radios & 16) != 0;
  s.mifareOne = (radios & 32) != 0;
  s.ultralight = (radios & 64) != 0;
  s.srixSelected = (radios & 128) != 0;
  const std::uint8_t options = in.Byte();
  s.skipKeyBlock = (options & 1) != 0;
  s.forward = (options & 2) != 0;
  s.capital = (options & 4) != 0;
  s.bitMode = (options & 8) != 0;
  s.format = static_cast<tavrix::NumberFormat>((options >> 4) % 3);
  s.keyNumText = in.Text(kFieldText);
  s.keyDataText = in.Text(2 * kFieldText);
  s.mifareOneBlocks = Blocks(in);
  s.ultralightBlocks = Blocks(in);
  s.srixBlocks = Blocks(in);
  s.iso15693Blocks = Blocks(in);
  s.startPositionText = in.Text(kFieldText);
  s.lengthText = in.Text(kFieldText);
  s.keyValueText = in.Text(kFieldText);
  return s;
}

// Every outcome says by its kind alone whether it failed; a failure names one.
void CheckKind(const reader_link::Outcome& outcome) {
  Check(outcome.ok == (outcome.kind == reader_link::FailureKind::kNone));
}

// After a reader action reported success, what the reader was sent must say the same. A block
// count of 0 reads no block, so a Set may write nothing between Delete and Start Scripts.
void CheckSet(const ScriptedBackend& backend, const reader_link::Outcome& outcome) {
  CheckKind(outcome);
  if (!outcome.ok) return;
  const auto& sent = backend.log.sent;
  Check(sent.size() >= 2 && sent.front()[4] == cmd::kDeleteScripts &&
        sent.back()[4] == cmd::kStartScripts);
}

void CheckLoad(const ScriptedBackend& backend, const reader_link::Outcome& outcome) {
  CheckKind(outcome);
  if (!outcome.ok) return;
  const auto& sent = backend.log.sent;
  Check(sent.size() >= 3 && sent[0][4] == cmd::kWriteParameters &&
        sent[1][4] == cmd::kDeleteScripts && sent.back()[4] == cmd::kStartScripts);
  Check(sent.size() - 3 <= tavrix::kMaxScriptsPerLoad);
}

void CheckInterval(const ScriptedBackend& backend, const std::string& text,
                   const reader_link::Outcome& outcome) {
  CheckKind(outcome);
  if (!outcome.ok) return;
  const auto& sent = backend.log.sent;
  Check(sent.size() == 2 && sent[0][4] == cmd::kReadParameters &&
        sent[1][4] == cmd::kWriteParameters && sent[1][5] == reader_link::ReadNumberByte(text));
}

// Follows a download as the window and the command line do, checking the order of what is
// reported; it asks to stop after a number of polls taken from the input (0: never).
class CheckingObserver final : public brennor::DownloadObserver {
 public:
  explicit CheckingObserver(std::uint32_t stopAtPoll) : stopAtPoll_(stopAtPoll) {}
  void OnStatus(std::string_view message) override { last = std::string(message); }
  void OnProgressRange(std::uint32_t top) override { maximum = top; }
  void OnProgressPosition(std::uint32_t now) override {
    // One block at a time; past the range only by a partial last block and the finish step.
    Check(now == 0 ? position == 0 : now == position + 1);
    Check(now <= maximum + 2);
    position = now;
  }
  bool StopRequested() override { return ++polls_ == stopAtPoll_; }

  std::string last;
  std::uint32_t maximum = 0;
  std::uint32_t position = 0;

 private:
  std::uint32_t stopAtPoll_;
  std::uint32_t polls_ = 0;
};

void Download(FuzzInput& in, ScriptedBackend& backend, reader_link::Sleeper& sleeper) {
  // Up to 8 KiB: every block length and the partial last block, in little time.
  const std::size_t length = in.Word() % 8193;
  const std::uint32_t stopAtPoll = in.Byte();
  const std::uint8_t kind = in.Byte();
  std::vector<std::uint8_t> image(length);
  for (auto& b : image) b = in.Byte();

  reader_link::DeviceTable table;
  const auto pcsc = pcsc_link::MakeAbsentPcscClient();
  brennor::RefreshUpdateDevices(backend, *pcsc, table);
  // Any row, or none; the tag is what EnterIsp sends, not checked again here.
  const int row = kind % (table.count + 1) - 1;
  const reader_link::ReaderChoice choice =
      row < 0 ? reader_link::ReaderChoice{}
              : reader_link::ReaderChoice{table.rows[row].productName, row};
  const auto entered = brennor::EnterIsp(backend, *pcsc, table, choice, {'C', 'S', '3', '2'});
  Check(backend.log.openDevices == 0);
  if (!entered.ok) return;

  const std::size_t before = backend.log.sent.size();
  CheckingObserver observer(stopAtPoll);
  const auto outcome = brennor::RunDownloadWorker(backend, image, sleeper, observer);
  using brennor::DownloadEnd;
  using reader_link::FailureKind;
  CheckKind(outcome);
  Check(outcome.ok == (outcome.end == DownloadEnd::kWritten));
  Check(backend.log.openDevices == 0);
  Check(outcome.message == observer.last);
  // How it ended and why agree: an erase failed as refused or lost; a download cut short was
  // stopped, lost its reader, or had a block refused; no boot mode found was not there, could
  // not be opened, or was stopped while searching.
  const FailureKind why = outcome.kind;
  switch (outcome.end) {
    case DownloadEnd::kWritten:
      break;
    case DownloadEnd::kEraseRefused:
      Check(why == FailureKind::kReaderRefused || why == FailureKind::kDeviceIo);
      break;
    case DownloadEnd::kLeftInBootMode:
      Check(why == FailureKind::kInterrupted || why == FailureKind::kDeviceIo ||
            why == FailureKind::kReaderRefused);
      break;
    case DownloadEnd::kNotFound:
      Check(why == FailureKind::kNoReader || why == FailureKind::kAccessDenied ||
            why == FailureKind::kCannotOpen || why == FailureKind::kInterrupted);
      break;
  }
  // Whatever the answers, the writes that went out carry the image in order, block by block.
  std::size_t offset = 0;
  for (std::size_t i = before; i < backend.log.sent.size(); ++i) {
    const auto& r = backend.log.sent[i];
    if (r[1] != 0xAA || r[4] != brennor::isp::kWrite) continue;
    const std::size_t n = r[5];
    const std::size_t at =
        std::size_t{r[6]} << 24 | std::size_t{r[7]} << 16 | std::size_t{r[8]} << 8 | r[9];
    Check(at == offset && n <= brennor::kIspBlockSize && at + n <= image.size());
    Check(std::equal(r.begin() + 10, r.begin() + 10 + n, image.begin() + at));
    offset += brennor::kIspBlockSize;
  }
  if (outcome.ok) {
    // Even an empty image is one (empty) write; the finish step moves the bar once more.
    const std::size_t blocks = image.empty() ? 1 : (image.size() + 31) / 32;
    Check(offset == blocks * brennor::kIspBlockSize && observer.position == blocks + 1);
    Check(backend.log.sent.back()[4] == brennor::isp::kFinish);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  ScriptedBackend backend(in);
  reader_link::RecordingSleeper sleeper;
  const std::uint8_t procedure = in.Byte();
  if (procedure % 5 == 4) {
    Download(in, backend, sleeper);
    return 0;
  }
  reader_link::DeviceTable table;
  tavrix::RefreshReaders(backend, table);
  const tavrix::ReaderAccess access{backend, table, reader_link::DefaultChoice(table), sleeper};
  switch (procedure % 5) {
    case 0: {
      const tavrix::SetInputs inputs = SetInputsFrom(in);
      CheckSet(backend, tavrix::RunSetProcedure(access, inputs));
      break;
    }
    case 1: {
      const std::string interval = in.Text(4);
      const std::string file = in.Text(255);
      tavrix::ScriptText script;
      CheckLoad(backend,
                tavrix::LoadScriptBytes(procedure & 8 ? 1 : 0, file, interval, access, script));
      break;
    }
    case 2: {
      const std::string text = in.Text(kFieldText);
      CheckInterval(backend, text, tavrix::SetKeyInterval(access, text));
      break;
    }
    case 3: {
      const auto sent = tavrix::SendTestCommand(access, in.Text(130));
      CheckKind(sent);
      Check(sent.responseText.has_value() == sent.ok);
      if (sent.responseText) Check(sent.responseText->size() <= 128);
      break;
    }
  }
  Check(backend.log.openDevices == 0);
  return 0;
}
