// The whole script load of arbitrary bytes as a script file against the simulated reader; one
// input in sixteen is read through a real file descriptor (a memory file). Run with -max_len
// above 65,534 so the size limit and the 4,000-script limit are reached: the corpus holds a
// file one byte over the limit and one of 4,001 scripts to start from.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  reader_sim::SimBackend sim;
  sim.AddReader();
  reader_link::DeviceTable table;
  tavrix::RefreshReaders(sim, table);
  reader_link::RecordingSleeper sleeper;
  tavrix::ScriptText script;
  const int slot = size % 2 == 0 ? 0 : 1;
  const tavrix::ReaderAccess access{sim, table, reader_link::DefaultChoice(table), sleeper};
  reader_link::Outcome outcome;
  // The file itself is read through a descriptor for one input in sixteen: the parsing, the
  // limits and the load are what the fuzzer explores, and a memory file per input slows it.
  if (size % 16 == 3) {
    const int fd = memfd_create("fuzz.cfg", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
      close(fd);
      return 0;
    }
    outcome =
        tavrix::LoadScriptSlot(slot, "/proc/self/fd/" + std::to_string(fd), "16", access, script);
    close(fd);
  } else {
    outcome = tavrix::LoadScriptBytes(slot, file, "16", access, script);
  }

  using reader_link::FailureKind;
  // The simulated reader is always there and never drops off: a load ends loaded, refused by
  // the reader, or stopped by the file (too large before anything is sent, or a line that is
  // not a script).
  Check(outcome.ok == (outcome.kind == FailureKind::kNone));
  Check(outcome.ok || outcome.kind == FailureKind::kBadInput ||
        outcome.kind == FailureKind::kReaderRefused);
  const bool tooLarge = size > tavrix::kMaxScriptTextBytes;
  Check(!tooLarge || outcome.kind == FailureKind::kBadInput);
  if (!tooLarge) Check(script.length == size);
  Check(sim.OpenHandleCount() == 0);
  // What remains is the unread end of the text, which stops at the first zero byte.
  const std::string_view text = file.substr(0, file.find('\0'));
  Check(text.ends_with(script.text));

  sim.WithReader(0, [&](reader_sim::SimReaderModel& m) {
    // A file refused for its size touches no reader; every other load writes its parameters.
    Check(tooLarge == m.outputLog.empty());
    if (tooLarge) return;
    Check(m.outputLog.size() >= 2);
    Check(m.outputLog[0][4] == reader_link::cmd::kWriteParameters && m.outputLog[0][7] == slot);
    Check(m.outputLog[1][4] == reader_link::cmd::kDeleteScripts);
    const std::size_t scripts = m.outputLog.size() - 2 - (outcome.ok ? 1 : 0);
    Check(scripts <= tavrix::kMaxScriptsPerLoad);
    Check(scripts <= tavrix::CountScripts(text));
    for (std::size_t i = 2; i < 2 + scripts; ++i) CheckScriptFrame(m.outputLog[i]);
  });
  return 0;
}
