#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace history {

// The actions that change what a reader holds.
enum class Action { kSet, kScriptLoad, kKeyInterval, kTestCommand, kFlash };

// The name stored and shown ("set", "load", "interval", "send", "flash"): the command that
// runs the action.
std::string_view ActionName(Action action);
std::optional<Action> ActionFromName(std::string_view name);

// One action on one reader, as it ended.
struct Row {
  std::string time;     // UTC with milliseconds: 2026-12-18T09:40:01.123Z
  std::string program;  // "tavrix-cli", "brennor"
  std::string version;
  Action action = Action::kSet;
  std::string readerName;
  std::string readerLocation;  // empty where the platform gives none
  std::optional<std::uint16_t> vendorId;
  std::optional<std::uint16_t> productId;
  std::string serialNumber;  // empty where the system gives none
  // What was written; each empty where the action has no such part.
  std::string setOptions;  // the set options that reproduce the choices
  std::string scriptPath;
  std::string scriptSha256;
  std::optional<int> scriptSlot;  // 1 or 2
  std::string interval;
  std::string command;  // the raw test command's hex text
  std::optional<std::uint64_t> imageSize;
  std::string imageSha256;
  std::string signatureState;  // "none" while images carry no signature
  // How it ended.
  bool ok = false;
  std::string failureKind;  // FailureKindName of the outcome; empty when ok
  std::string message;
  std::int64_t durationMs = 0;
};

// A USB vendor or product id as four lower-case hex digits, as the history shows it.
std::string IdHex(std::uint16_t id);

// "2026-12-18T09:40:01.123Z" for a point on the system clock.
std::string UtcTimeText(std::int64_t millisecondsSinceEpoch);
// The system clock's time now, in that form.
std::string UtcNow();
// A steady clock's reading in milliseconds, for how long an action took.
std::int64_t SteadyMilliseconds();

// Whether `text` is a time --since takes: a date (2026-12-18), or a date with a UTC time to
// the minute, second or millisecond (2026-12-18T09:40, ...:01, ...:01.123), an ending Z allowed.
bool IsSinceText(std::string_view text);

}  // namespace history
