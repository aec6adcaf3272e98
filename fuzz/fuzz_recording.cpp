// Arbitrary bytes opened as a replay opens a recording and, when they are one, driven row by
// row as a program would: each event is asked for with the words the recording holds, through
// the replaying HID backend, sleeper and PC/SC client, so every answer is decoded. For one
// input in eight one asked-for word differs. A difference or an unreadable line ends that input
// through the replay's stop action, not the fuzzer.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "pcsc_link/pcsc_recording.h"
#include "reader_link/device_table.h"
#include "reader_link/recording.h"
#include "reader_link/shown_text.h"

namespace {

using fuzz_support::Check;

struct Stopped {};

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  for (;;) {
    const std::size_t blank = line.find(' ', at);
    words.emplace_back(line.substr(at, blank == std::string_view::npos ? blank : blank - at));
    if (blank == std::string_view::npos) return words;
    at = blank + 1;
  }
}

// The events of every row, from the program's own thread (index 0) to row 15, as the replay
// itself sorts them.
std::vector<std::vector<std::vector<std::string>>> EventsByRow(std::string_view text) {
  std::vector<std::vector<std::vector<std::string>>> rows(reader_link::kDeviceTableRows + 1);
  std::size_t at = text.find('\n');
  while (at != std::string_view::npos && at < text.size()) {
    const std::size_t end = text.find('\n', at + 1);
    std::string_view line =
        text.substr(at + 1, (end == std::string_view::npos ? text.size() : end) - at - 1);
    at = end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = Words(line);
    const std::string& head = words[0];
    if (line.empty() || head == "program" || head == "args" || head == "output" ||
        head == "output-part" || head == "exit") {
      continue;
    }
    const int row = words[1] == "-" ? -1 : std::stoi(words[1]);
    rows[static_cast<std::size_t>(row + 1)].emplace_back(words.begin() + 2, words.end());
  }
  return rows;
}

reader_link::Report ReportOf(const std::string& word) {
  reader_link::Report report{};
  const auto bytes = reader_link::BytesOfHexWord(word);
  Check(bytes && bytes->size() == report.size());
  std::copy(bytes->begin(), bytes->end(), report.begin());
  return report;
}

void DriveRow(reader_link::Replay& replay, int row,
              const std::vector<std::vector<std::string>>& events, std::size_t changed) {
  auto backend = reader_link::MakeReplayBackend(replay, row);
  auto sleeper = reader_link::MakeReplaySleeper(replay, row);
  auto pcsc = pcsc_link::MakeReplayPcscClient(replay);
  std::unique_ptr<reader_link::HidDevice> device;
  for (std::size_t i = 0; i < events.size(); ++i) {
    auto e = events[i];
    const std::string& kind = e[0];
    // The one changed word: the program asks for something else than was recorded.
    if (i == changed) {
      replay.Take(row, kind == "wait" ? "wait " + e[1] + "0" : "pcsc-disconnect");
      continue;
    }
    if (kind == "enumerate") {
      const auto listed = backend->Enumerate();
      Check(listed.size() == std::stoul(e[1]));
      i += listed.size();
    } else if (kind == "open") {
      auto opened = backend->Open(*reader_link::UnescapeBytes(e[1]));
      Check(opened.ok == (e[2] == "ok") && opened.ok == (opened.device != nullptr));
      device = std::move(opened.device);
    } else if (kind == "out" && device) {
      Check(device->SendOutputReport(ReportOf(e[1])).ok == (e[2] == "ok"));
    } else if (kind == "in" && device) {
      reader_link::Report report{};
      Check(device->GetInputReport(report).ok == (e[1] == "ok"));
      if (e[1] == "ok") Check(report == ReportOf(e[2]));
    } else if (kind == "wait") {
      sleeper->SleepMs(static_cast<std::uint32_t>(std::stoul(e[1])));
    } else if (row == -1 && kind == "pcsc-establish") {
      Check(pcsc->EstablishContext().ok == (e[1] == "ok"));
    } else if (row == -1 && kind == "pcsc-list") {
      const auto list = pcsc->ListReaders();
      Check(list.ok == (e[1] == "ok"));
      if (list) Check(list.names.size() == std::stoul(e[2]));
    } else if (row == -1 && kind == "pcsc-connect") {
      Check(pcsc->Connect(*reader_link::UnescapeBytes(e[1])).ok == (e[2] == "ok"));
    } else if (row == -1 && kind == "pcsc-transmit") {
      const auto apdu = reader_link::BytesOfHexWord(e[1]);
      Check(pcsc->Transmit(*apdu).ok == (e[2] == "ok"));
    } else if (row == -1 && kind == "pcsc-disconnect") {
      pcsc->Disconnect();
    } else {
      // No device open, or a PC/SC call on a reader's own thread: the words themselves.
      const bool withArgument =
          kind == "out" || kind == "open" || kind == "pcsc-connect" || kind == "pcsc-transmit";
      replay.Take(row, withArgument ? kind + " " + e[1] : kind);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto replay = reader_link::Replay::Parse(text, &error);
  if (!replay) {
    Check(error.rfind("line ", 0) == 0);
    // What a refusal quotes stays one safe line.
    for (const char c : error) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return 0;
  }
  replay->SetStop([](const std::string& message, int code) {
    Check(code == reader_link::kExitReplayDiffers);
    Check(message.rfind("Replay differs at line ", 0) == 0);
    throw Stopped{};
  });
  const auto rows = EventsByRow(text);
  // Rows run one after another: each reads its own events wherever they lie in the file.
  std::size_t changedRow = rows.size();
  std::size_t changedEvent = 0;
  if (size % 8 == 5) {
    changedRow = size % rows.size();
    changedEvent = rows[changedRow].empty() ? 0 : size % rows[changedRow].size();
  }
  try {
    for (std::size_t r = rows.size(); r-- > 0;) {
      DriveRow(*replay, static_cast<int>(r) - 1, rows[r],
               r == changedRow ? changedEvent : rows[r].size());
    }
  } catch (const Stopped&) {
    return 0;
  }
  Check(replay->Leftover().empty() || changedRow < rows.size());
  return 0;
}
