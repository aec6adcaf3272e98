#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader_link/hid.h"

namespace diagnostics {

// One HID device node as the programs' discovery sees it, and what the system says about it.
struct HidNodeFacts {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string name;                  // the narrowed product string, as a reader list shows it
  bool accepted = false;             // by the identifier filter of the program that asks
  std::optional<bool> updaterLists;  // the updater lists its ids; nullopt: not known
  // What opening it gave: kNone, kAccessDenied, kNoReader (gone) or kCannotOpen.
  reader_link::FailureKind open = reader_link::FailureKind::kNone;
  std::string location;               // where it is plugged; empty when not known
  std::optional<bool> uaccessTagged;  // the udev rule's tag reached the node; unknown: nullopt
  std::optional<bool> interruptOut;   // its interface has an interrupt OUT endpoint
};

// Where the access rule for the readers was found.
struct RulesFacts {
  bool platformUsesRules = false;   // false where no rule is needed (Windows)
  std::optional<std::string> file;  // the rule file udev reads; nullopt: none found
};

// One key the reader types, and what the desktop's layout makes of it.
struct KeyOutcome {
  char meant = 0;     // '\r', '\t', ' ' for Enter, Tab, Space
  std::string typed;  // UTF-8; empty when the key types nothing
};

enum class LayoutSource { kX11, kConsole, kWindows, kNone };

struct LayoutFacts {
  LayoutSource source = LayoutSource::kNone;
  std::string where;  // the display, file or system the name came from
  std::string name;   // e.g. "fr", "de(nodeadkeys)", "0000040C"
  std::string error;  // why the keys could not be worked out; empty when they were
  std::vector<KeyOutcome> keys;
  // The further layouts the desktop switches between (XKBLAYOUT="fr,us"), from the same place.
  std::vector<LayoutFacts> more;
};

// A listed reader's keyboard interface: the input node `watch` reads.
struct KeyboardNodeFacts {
  std::string readerPath;  // the reader's HID node it belongs to
  std::string node;        // empty when the reader has no keyboard interface here
  bool readable = false;
  std::optional<bool> uaccessTagged;
};

struct PcscFacts {
  bool reachable = false;
  std::vector<std::string> readers;
};

// Everything the checks judge; gathered once, judged by plain functions.
struct SystemFacts {
  std::string acceptedIds;  // the identifiers the program lists, in words
  std::vector<HidNodeFacts> hidNodes;
  RulesFacts rules;
  std::optional<std::string> usbhidQuirks;  // the module parameter's text; nullopt: not read
  std::optional<PcscFacts> pcsc;            // checked by the updater only
  std::optional<LayoutFacts> layout;        // checked by the configuration program only
  // The readers' keyboard interfaces (configuration program, Linux); nullopt: not checked.
  std::optional<std::vector<KeyboardNodeFacts>> readerKeyboards;
};

enum class Status { kOk, kWarn, kFail };

struct Check {
  std::string name;
  Status status = Status::kOk;
  std::string found;
  std::string fix;  // empty for ok
};

// The checks in a fixed order: readers, their command path, boot mode, PC/SC, layout.
std::vector<Check> RunChecks(const SystemFacts& facts);

std::vector<Check> CheckHidNodes(const SystemFacts& facts);
std::vector<Check> CheckInterruptOut(const SystemFacts& facts);
std::vector<Check> CheckBootMode(const SystemFacts& facts);
Check CheckPcsc(const PcscFacts& pcsc);
Check CheckLayout(const LayoutFacts& layout);
// One check per layout: the first, then each of `more`.
std::vector<Check> CheckLayouts(const LayoutFacts& layout);
std::vector<Check> CheckReaderKeyboards(const SystemFacts& facts);

// Whether the usbhid quirk that sends output reports as SET_REPORT is set for these ids, from
// the text of /sys/module/usbhid/parameters/quirks ("0xVVVV:0xPPPP:0xQQQQ" entries).
bool SetReportQuirkInForce(const std::string& quirksText, std::uint16_t vendorId,
                           std::uint16_t productId);

const char* StatusWord(Status status);
// One line per check ("ok", "warn" or "fail", then what was found), the fix on the next line.
std::string FormatText(const std::vector<Check>& checks);
// The checks as a JSON array of {"check", "status", "found", "fix"}.
std::string FormatJson(const std::vector<Check>& checks);
// 0 when nothing failed, 1 otherwise.
int ExitCode(const std::vector<Check>& checks);

}  // namespace diagnostics
