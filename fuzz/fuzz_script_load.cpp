// The whole script load of arbitrary bytes as a script file against the simulated reader. The
// input's first byte chooses how: the slot, whether the file is handed over in memory, read
// through a real file descriptor (a memory file) or named by a path that cannot be opened, and
// whether the file is made longer with zero bytes to just below, at or just above one of its
// size limits (65,534 bytes and 4 MiB). The text stops at its first zero byte, so the padding
// changes the file's size and nothing else. The second byte chooses the interval: 16, or one
// at or just past its bounds. The rest of the input is the file; the corpus
// holds one of 4,001 scripts (the most a load sends is 4,000), so run with -max_len above
// 60,016.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reader_link/reader_frame.h"
#include "reader_sim/sim_backend.h"
#include "script_files/script_load.h"
#include "script_files/script_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A Load Script report is either all zero or a well-formed frame of at most 59 data bytes
// with nothing after its check byte.
void CheckScriptFrame(const reader_link::Report& r) {
  if (r == reader_link::Report{}) return;
  const std::uint16_t length = reader_link::FrameLength(r);
  Check(r[0] == 0x00 && r[3] == 0x00 && r[4] == reader_link::cmd::kLoadScript);
  Check(length >= 5 && length <= 63);
  Check(reader_link::XorCheckByte(r.data() + 1, length) == r[length + 1u]);
  for (std::size_t i = length + 2u; i < r.size(); ++i) Check(r[i] == 0x00);
}

enum class Route { kMemory, kFile, kBadPath };

// Bits 1 and 2 of the first byte: in memory for half the inputs (the cheapest way to explore the
// parsing and the load), through a file for a quarter, a path that opens nothing for the rest.
Route RouteOf(std::uint8_t mode) {
  switch ((mode >> 1) & 3) {
    case 2:
      return Route::kFile;
    case 3:
      return Route::kBadPath;
    default:
      return Route::kMemory;
  }
}

// Bits 3 and 0 for a path that opens nothing: which of four.
std::size_t BadPathOf(std::uint8_t mode) {
  return ((mode >> 2) & 2) | (mode & 1);
}

// Bits 4 to 7: the size the file is padded to, or (from 5 on) its own size.
std::size_t PaddedSize(std::uint8_t mode, std::size_t size) {
  constexpr std::size_t kSizes[] = {tavrix::kMaxScriptTextBytes - 1, tavrix::kMaxScriptTextBytes,
                                    tavrix::kMaxScriptTextBytes + 1, tavrix::kMaxFileSizeChecked,
                                    tavrix::kMaxFileSizeChecked + 1};
  const std::size_t pick = mode >> 4;
  return pick < std::size(kSizes) && kSizes[pick] > size ? kSizes[pick] : size;
}

// The interval's text: mostly a valid one, or one at or just past the bounds of 1 to 255.
std::string_view IntervalOf(std::uint8_t choice) {
  constexpr std::string_view kEdges[] = {"0", "1", "255", "256"};
  return choice < std::size(kEdges) ? kEdges[choice] : "16";
}

// A memory file holding `bytes`, extended with zero bytes to `size` without writing them.
int MemoryFile(std::string_view bytes, std::size_t size) {
  const int fd = memfd_create("fuzz.cfg", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t mode = size > 0 ? data[0] : 0;
  const std::string_view interval = IntervalOf(size > 1 ? data[1] : 0xFF);
  const std::string_view given =
      size > 2 ? std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2) : "";
  const std::size_t fileSize = PaddedSize(mode, given.size());
  const int slot = mode & 1;
  const Route route = RouteOf(mode);

  reader_sim::SimBackend sim;
  sim.AddReader();
  reader_link::DeviceTable table;
  tavrix::RefreshReaders(sim, table);
  reader_link::RecordingSleeper sleeper;
  tavrix::ScriptText script{"an earlier file", 15};
  const tavrix::ReaderAccess access{sim, table, reader_link::DefaultChoice(table), sleeper};
  reader_link::Outcome outcome;
  if (route == Route::kMemory) {
    std::string file(given);
    file.resize(fileSize, '\0');
    outcome = tavrix::LoadScriptBytes(slot, file, interval, access, script);
  } else {
    const int fd = MemoryFile(given, fileSize);
    if (fd < 0) return 0;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    // An empty path, one that a zero byte would cut short to name another file, one that names
    // nothing, and a folder.
    if (route == Route::kBadPath) {
      const std::string paths[] = {std::string(), path + '\0' + "x", path + ".gone",
                                   "/proc/self/fd"};
      path = paths[BadPathOf(mode)];
    }
    outcome = tavrix::LoadScriptSlot(slot, path, interval, access, script);
    close(fd);
  }

  using reader_link::FailureKind;
  Check(outcome.ok == (outcome.kind == FailureKind::kNone));
  bool touchesReader = true;
  if (route == Route::kBadPath) {
    // Refused before anything is read: an empty path leaves the earlier file, a path that
    // cannot be opened forgets it.
    touchesReader = false;
    if (BadPathOf(mode) == 0) {
      Check(outcome.kind == FailureKind::kBadInput && outcome.message == tavrix::kMsgOpenCfgFile);
      Check(script.text == "an earlier file" && script.length == 15);
    } else {
      Check(outcome.kind == FailureKind::kFile && script.text.empty() && script.length == 0);
    }
  } else if (fileSize > tavrix::kMaxScriptTextBytes) {
    // A file refused for its size touches no reader and leaves the earlier file as it was.
    touchesReader = false;
    Check(outcome.kind == FailureKind::kBadInput);
    Check(outcome.message == (fileSize > tavrix::kMaxFileSizeChecked
                                  ? tavrix::kMsgFileOver4M
                                  : tavrix::kMsgCfgFileTooLarge));
    Check(script.text == "an earlier file" && script.length == 15);
  } else if (interval == "0" || interval == "256") {
    // The file is taken, the reader opened, and nothing sent.
    touchesReader = false;
    Check(outcome.kind == FailureKind::kBadInput && outcome.message == tavrix::kMsgKeysTimeErr);
    Check(script.length == fileSize);
  } else {
    // The simulated reader is always there and never drops off: a load ends loaded, refused by
    // the reader, or stopped by a line that is not a script.
    Check(outcome.ok || outcome.kind == FailureKind::kBadInput ||
          outcome.kind == FailureKind::kReaderRefused);
    Check(script.length == fileSize);
    // What remains is the unread end of the text, which stops at the first zero byte.
    Check(given.substr(0, given.find('\0')).ends_with(script.text));
  }
  Check(sim.OpenHandleCount() == 0);

  sim.WithReader(0, [&](reader_sim::SimReaderModel& m) {
    Check(touchesReader != m.outputLog.empty());
    if (!touchesReader) return;
    // Every load writes its parameters and deletes the scripts before it sends any.
    Check(m.outputLog.size() >= 2);
    Check(m.outputLog[0][4] == reader_link::cmd::kWriteParameters && m.outputLog[0][7] == slot);
    Check(m.outputLog[1][4] == reader_link::cmd::kDeleteScripts);
    const std::size_t scripts = m.outputLog.size() - 2 - (outcome.ok ? 1 : 0);
    Check(scripts <= tavrix::kMaxScriptsPerLoad);
    Check(scripts <= tavrix::CountScripts(given.substr(0, given.find('\0'))));
    for (std::size_t i = 2; i < 2 + scripts; ++i) CheckScriptFrame(m.outputLog[i]);
  });
  return 0;
}
