#include "script_files/script_load.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "reader_link/number_text.h"
#include "reader_link/reader_frame.h"
#include "reader_link/regular_file.h"
#include "script_files/script_reader.h"

namespace tavrix {
namespace {

using reader_link::Report;

enum class FileRead { kOk, kCannotOpen, kOver4M, kTooLarge };

// Reads the whole file; only regular files, and only as many bytes as a script text holds.
FileRead ReadScriptFile(const std::string& path, std::string& bytes) {
  // Read access is all a load needs: a read-only script file must load.
  const reader_link::RegularFile opened = reader_link::OpenRegularFile(path);
  if (!opened) return FileRead::kCannotOpen;
  std::FILE* file = opened.file.get();
  const std::uint64_t size = opened.size;
  if (size > kMaxFileSizeChecked) return FileRead::kOver4M;
  // A cut file would load half a configuration: refuse what does not fit whole.
  if (size > kMaxScriptTextBytes) return FileRead::kTooLarge;
  // One byte more than allowed, so a file that grew since its size was taken is noticed.
  bytes.assign(kMaxScriptTextBytes + 1, '\0');
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  if (std::ferror(file)) return FileRead::kCannotOpen;
  if (got > kMaxScriptTextBytes) return FileRead::kTooLarge;
  bytes.resize(got);
  return FileRead::kOk;
}

using reader_link::FailureKind;
using reader_link::Outcome;

// Sends the file's scripts one after another; stops at the first one that is not a script or
// that the reader does not accept, and says which of the two it was.
Outcome SendScripts(reader_link::HidDevice& device, std::size_t count, std::string_view& text) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto script = ReadNextScript(text);
    if (!script) return Outcome::Failure(FailureKind::kBadInput, "Not a script");
    Report response{};
    if (Outcome exchanged = reader_link::ExchangeFrame(device, script->frame, response);
        !exchanged) {
      return exchanged;
    }
    // At most 62 expected bytes, so the comparison ends inside the 65-byte report.
    if (!std::equal(script->expected.begin(), script->expected.end(), response.begin() + 3)) {
      return Outcome::Failure(FailureKind::kReaderRefused, "Not the answer the script expects");
    }
  }
  return Outcome::Success({});
}

reader_link::Outcome RunLoad(std::uint8_t slotNumber, std::string_view intervalText,
                             const ReaderAccess& access, ScriptText& script) {
  const std::size_t count = CountScripts(script.text);
  auto opened = OpenChosenReader(access);
  if (!opened) return opened;
  auto& device = *opened.device;

  const std::int32_t interval = reader_link::ReadNumber(intervalText);
  if (interval < 1 || interval > 255)
    return Outcome::Failure(FailureKind::kBadInput, kMsgKeysTimeErr);

  if (const Outcome written =
          SendWriteParameters(device, static_cast<std::uint8_t>(interval), slotNumber);
      !written) {
    return Outcome::Failure(written, kMsgSetParameterErr);
  }
  if (const Outcome deleted = SendDeleteScripts(device); !deleted) {
    return Outcome::Failure(deleted, kMsgDelScriptsErr);
  }

  std::string_view rest = script.text;
  const Outcome sent = SendScripts(device, count, rest);
  // The window keeps what the reader did not consume.
  script.text.erase(0, script.text.size() - rest.size());
  if (!sent) return Outcome::Failure(sent, kMsgLoadConfigErr);

  if (const Outcome started = SendStartScripts(device); !started) {
    return Outcome::Failure(started, kMsgStartScriptsErr);
  }
  return Outcome::Success(kMsgLoadConfigOk);
}

void ReplaceScriptText(ScriptText& script, std::string_view fileBytes) {
  script.length = fileBytes.size();
  script.text.assign(fileBytes.substr(0, fileBytes.find('\0')));
}

std::uint8_t SlotNumber(int slot) {
  return slot == 1 ? 1 : 0;
}

}  // namespace

reader_link::Outcome LoadScriptSlot(int slot, std::string_view pathText,
                                    std::string_view intervalText, const ReaderAccess& access,
                                    ScriptText& script) {
  if (pathText.empty()) return Outcome::Failure(FailureKind::kBadInput, kMsgOpenCfgFile);
  std::string bytes;
  // A zero byte would end the path early and name another file.
  const auto read = pathText.find('\0') == std::string_view::npos
                        ? ReadScriptFile(std::string(pathText), bytes)
                        : FileRead::kCannotOpen;
  switch (read) {
    case FileRead::kOk:
      break;
    case FileRead::kCannotOpen:
      // Nothing of an earlier file may be mistaken for this one.
      script = {};
      return Outcome::Failure(FailureKind::kFile, kMsgCfgFileOpenFailure);
    case FileRead::kOver4M:
      return Outcome::Failure(FailureKind::kBadInput, kMsgFileOver4M);
    case FileRead::kTooLarge:
      return Outcome::Failure(FailureKind::kBadInput, kMsgCfgFileTooLarge);
  }
  ReplaceScriptText(script, bytes);
  return RunLoad(SlotNumber(slot), intervalText, access, script);
}

reader_link::Outcome LoadScriptBytes(int slot, std::string_view fileBytes,
                                     std::string_view intervalText, const ReaderAccess& access,
                                     ScriptText& script) {
  if (fileBytes.size() > kMaxFileSizeChecked)
    return Outcome::Failure(FailureKind::kBadInput, kMsgFileOver4M);
  if (fileBytes.size() > kMaxScriptTextBytes)
    return Outcome::Failure(FailureKind::kBadInput, kMsgCfgFileTooLarge);
  ReplaceScriptText(script, fileBytes);
  return RunLoad(SlotNumber(slot), intervalText, access, script);
}

}  // namespace tavrix
