/*
 * Judges the gathered facts and words the verdicts. RunChecks calls the check functions, which
 * share no state and work from the facts alone, and puts their results into one list; FormatText,
 * FormatJson and ExitCode each take that list. Helpers such as DeniedFix, LayoutFix and
 * FinishCommand choose the advice from the same facts. A reader that is missing or cannot be
 * opened fails and makes the exit code 1, while the boot mode, PC/SC and layout findings go no
 * further than a warning.
 */
#include "diagnostics/checks.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "platform_fixes.h"
#include "reader_link/device_table.h"
#include "reader_link/json_text.h"
#include "reader_link/product_string.h"
#include "reader_link/shown_text.h"

namespace diagnostics {
namespace {

constexpr const char* kRulesName = "60-tavrix-brennor.rules";
constexpr const char* kIspName = "HID ISP";

std::string Hex4(std::uint16_t value) {
  // Four digits and the ending zero: a 16-bit value never needs more. 0x19F5 gives "19f5" and
  // 0x0001 gives "0001".
  char text[5];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

std::string Ids(const HidNodeFacts& node) {
  return Hex4(node.vendorId) + ":" + Hex4(node.productId);
}

// A device's narrowed name as the reader lists show it.
std::string Shown(const HidNodeFacts& node) {
  return reader_link::ShownReaderName(reader_link::kKindHid, node.name);
}

// "NAME" at /dev/hidraw3 (19f5:1009), plugged in at usb-0000:00:14.0-2
std::string Describe(const HidNodeFacts& node) {
  std::string text = "\"" + Shown(node) + "\" at " + node.path + " (" + Ids(node) + ")";
  if (!node.location.empty()) text += ", plugged in at " + node.location;
  return text;
}

// Goes through the causes in order: a platform without rules, no rule file, a rule that has not
// reached the node, and last a tagged node that this user still may not open. The order matters,
// as *rules.file may be read only after the test that it is set.
std::string DeniedFix(const HidNodeFacts& node, const RulesFacts& rules) {
  if (!rules.platformUsesRules) {
    return "another program may hold the reader exclusively: close it, or plug the reader in "
           "again";
  }
  if (!rules.file) {
    return std::string(
               "install the package (sudo apt install ./tavrix-brennor_*.deb), which "
               "puts ") +
           kRulesName + " where udev reads it, then plug the reader in again";
  }
  // An unknown tag counts as not reached: nullopt != true holds, so a node that udev has not set
  // up gets the same advice as one without the tag.
  if (node.uaccessTagged != true) {
    return "the rule in " + *rules.file +
           " has not reached this reader yet: sudo udevadm control --reload && sudo udevadm "
           "trigger --subsystem-match=hidraw --action=change, or plug the reader in again";
  }
  return "the rule gives the reader to the user logged in at the machine's own seat: log in "
         "there (a remote or ssh login does not get it)";
}

Check NodeCheck(const HidNodeFacts& node, const RulesFacts& rules) {
  // Starts as the verdict for a node that opened; the failing cases below replace status, text and
  // fix together.
  Check check{"reader", Status::kOk, Describe(node) + " is listed", ""};
  switch (node.open) {
    case reader_link::FailureKind::kNone:
      break;
    case reader_link::FailureKind::kAccessDenied:
      check.status = Status::kFail;
      check.found = Describe(node) + " is not listed: this user may not open it";
      check.fix = DeniedFix(node, rules);
      break;
    case reader_link::FailureKind::kNoReader:
      check.status = Status::kFail;
      check.found = Describe(node) + " went away while it was checked";
      check.fix = "plug the reader in again and run doctor again";
      break;
    default:  // kCannotOpen
      check.status = Status::kFail;
      check.found = Describe(node) + " is not listed: it cannot be opened";
      check.fix = std::string("plug the reader in again; ") + TookReaderFix();
      break;
  }
  return check;
}

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

std::string KeyName(char meant) {
  switch (meant) {
    case '\r':
      return "Enter";
    case '\t':
      return "Tab";
    case ' ':
      return "Space";
    default:
      return std::string(1, meant);
  }
}

// The reader's keys by kind, so a layout's differences read as "1234567890 type as ...".
int KeyKind(char meant) {
  // The numbers are also the order in which Differences reports: digits, capitals, small letters,
  // then Enter, Tab and Space.
  if (meant >= '0' && meant <= '9') return 0;
  if (meant >= 'A' && meant <= 'F') return 1;
  if (meant >= 'a' && meant <= 'f') return 2;
  return 3;
}

// Empty when each key types what it means, which CheckLayout takes as ok. Otherwise the keys that
// differ are joined into one phrase per kind and matching keys are left out: on a French layout,
// where of the letters only A and a differ, they give "A types as Q; a types as q".
std::string Differences(const std::vector<KeyOutcome>& keys) {
  std::string text;
  for (int kind = 0; kind < 4; ++kind) {
    std::string meant;
    std::string typed;
    for (const auto& key : keys) {
      if (KeyKind(key.meant) != kind || key.typed == std::string(1, key.meant)) continue;
      const std::string shown = key.typed.empty() ? "nothing" : key.typed;
      // Enter, Tab and Space are named one by one, since their characters would not show in a
      // joined phrase. `meant` stays empty for this kind, so the code after the inner loop adds
      // nothing more.
      if (kind == 3) {
        if (!text.empty()) text += "; ";
        text += KeyName(key.meant) + " types as " + (key.typed.empty() ? shown : Quote(shown));
        continue;
      }
      meant += key.meant;
      // A key that types nothing is shown as "?", so that it keeps its place in the row beside the
      // keys it is compared with.
      typed += key.typed.empty() ? "?" : key.typed;
    }
    if (meant.empty()) continue;
    if (!text.empty()) text += "; ";
    // Each meant character is one byte, so the size is the number of keys and picks singular or
    // plural.
    text += meant + (meant.size() > 1 ? " type as " : " types as ") + typed;
  }
  return text;
}

std::string LayoutFix(LayoutSource source) {
  switch (source) {
    case LayoutSource::kX11:
      return "switch the desktop to a US layout while the reader types (for this session: "
             "setxkbmap us), or add one beside yours in the desktop's keyboard settings";
    case LayoutSource::kConsole:
      return "choose a US layout: sudo dpkg-reconfigure keyboard-configuration";
    case LayoutSource::kWindows:
      return "add the keyboard \"English (United States) - US\" in the language settings and "
             "switch to it (Windows+Space) while the reader types";
    // Leaves the switch for the general advice below, which names no tool because nothing is known
    // about where the layout is set.
    case LayoutSource::kNone:
      break;
  }
  return "make sure the layout where the reader types is a US layout: the reader types as a US "
         "keyboard";
}

}  // namespace

std::vector<Check> CheckHidNodes(const SystemFacts& facts) {
  std::vector<Check> checks;
  for (const auto& node : facts.hidNodes) {
    // Devices outside the program's identifier filter are passed over without a word. An accepted
    // one that cannot be opened still gives a check, so it is not reported as a missing reader
    // further down.
    if (node.accepted) checks.push_back(NodeCheck(node, facts.rules));
  }
  if (!checks.empty()) return checks;
  // A PC/SC reader makes up for the lack of a HID one. When the program did not ask about PC/SC,
  // `pcsc` is nullopt and the missing HID reader is a failure.
  if (facts.pcsc && !facts.pcsc->readers.empty()) {
    checks.push_back(
        {"reader", Status::kOk, "no HID reader attached; the PC/SC readers are listed below", ""});
    return checks;
  }
  checks.push_back({"reader", Status::kFail,
                    "no reader attached: no HID device with " + facts.acceptedIds,
                    std::string("plug the reader in; if it is plugged in, ") + SeesReaderFix()});
  return checks;
}

bool SetReportQuirkInForce(const std::string& quirksText, std::uint16_t vendorId,
                           std::uint16_t productId) {
  constexpr unsigned long kNoOutputReportsOnIntrEp = 0x40000;
  std::stringstream entries(quirksText);
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    unsigned long vendor = 0;
    unsigned long product = 0;
    unsigned long quirks = 0;
    // An entry that does not scan as three hex numbers, such as "(null)", is skipped and the
    // search goes on with the next.
    if (std::sscanf(entry.c_str(), " 0x%lx:0x%lx:0x%lx", &vendor, &product, &quirks) != 3) {
      continue;
    }
    // Only the one bit is tested, so an entry that sets others as well still counts:
    // "0x19f5:0x1009:0x40004" is in force for 19f5:1009.
    if (vendor == vendorId && product == productId && (quirks & kNoOutputReportsOnIntrEp) != 0) {
      return true;
    }
  }
  return false;
}

std::vector<Check> CheckInterruptOut(const SystemFacts& facts) {
  std::vector<Check> checks;
  for (const auto& node : facts.hidNodes) {
    // A reader that could not be opened has been reported by CheckHidNodes, and one whose
    // endpoints are not known gives nothing to judge.
    if (!node.accepted || node.open != reader_link::FailureKind::kNone || !node.interruptOut)
      continue;
    const std::string who = Quote(Shown(node)) + " at " + node.path;
    if (!*node.interruptOut) {
      checks.push_back({"commands", Status::kOk,
                        who + ": its configuration interface has no interrupt OUT endpoint; "
                              "commands go as SET_REPORT",
                        ""});
      continue;
    }
    // The entry as the module parameter spells it, such as "0x19f5:0x1009:0x40000". It is both
    // shown when in force and put into the modprobe line when not, and SetReportQuirkInForce can
    // read it back.
    const std::string quirk =
        "0x" + Hex4(node.vendorId) + ":0x" + Hex4(node.productId) + ":0x40000";
    // Quirks that could not be read count as not set, so the warning is given in that case too.
    if (facts.usbhidQuirks &&
        SetReportQuirkInForce(*facts.usbhidQuirks, node.vendorId, node.productId)) {
      checks.push_back({"commands", Status::kOk,
                        who +
                            ": its configuration interface has an interrupt OUT endpoint; "
                            "the usbhid quirk " +
                            quirk + " sends commands as SET_REPORT",
                        ""});
      continue;
    }
    checks.push_back(
        {"commands", Status::kWarn,
         who + ": its configuration interface has an interrupt OUT endpoint, so the kernel "
               "sends commands there and the reader may answer an earlier one (a \"... Err!\" "
               "now and then)",
         "echo \"options usbhid quirks=" + quirk +
             "\" | sudo tee /etc/modprobe.d/tavrix-brennor.conf, then reboot (or reload usbhid: "
             "sudo modprobe -r usbhid && sudo modprobe usbhid, which drops USB keyboards and "
             "mice for a moment)"});
  }
  return checks;
}

namespace {

// A location that pastes into a shell as it is, quoted by no shell's rules.
bool PlainWord(std::string_view text) {
  // An empty location is no word, which sends FinishCommand on to its other ways of choosing the
  // device.
  if (text.empty()) return false;
  for (const char c : text) {
    // A list of allowed characters, so whatever is not on it, such as a blank, a quote or "$",
    // makes the text not plain. "usb-0000:00:14.0-2" passes.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
    if (!plain) return false;
  }
  return true;
}

// The command that finishes this device's update, choosing it and no other: by its location,
// or by its name when it has none and is the only device in boot mode.
std::string FinishCommand(const HidNodeFacts& node, int ispNodes) {
  if (PlainWord(node.location)) {
    return "brennor-cli --reader-port " + node.location + " flash FILE";
  }
  // The location exists but holds characters a shell might act on, so the command shows a
  // placeholder and the text itself is kept out of it.
  if (!node.location.empty()) {
    return "brennor-cli --reader-port LOCATION flash FILE, with the location brennor-cli list "
           "shows for it";
  }
  // The name picks one device only while a single one bears it. With two or more the result is
  // empty, and CheckBootMode then says that there is no way to choose.
  if (ispNodes == 1) return "brennor-cli --reader \"HID ISP\" flash FILE";
  return {};
}

}  // namespace

std::vector<Check> CheckBootMode(const SystemFacts& facts) {
  std::vector<Check> checks;
  int ispNodes = 0;
  // The count has to be complete before the first fix is worded. Counted in the loop below, the
  // first of two devices would see 1 and be offered a name that fits both.
  for (const auto& node : facts.hidNodes) {
    if (node.name == kIspName) ++ispNodes;
  }
  for (const auto& node : facts.hidNodes) {
    // `accepted` is not asked here, so a device in boot mode is reported even when the program's
    // own filter leaves it out.
    if (node.name != kIspName) continue;
    Check check{"boot mode", Status::kWarn,
                Describe(node) + ": a reader left in boot mode by an interrupted update", ""};
    const std::string command = FinishCommand(node, ispNodes);
    // True only for a known no; a nullopt does not equal false and goes on to the branches below.
    // This comes first because no command helps with a device the updater does not list.
    if (node.updaterLists == false) {
      check.fix = "brennor-cli does not list it (vendor " + Hex4(node.vendorId) +
                  "): see \"A download was interrupted\" in the README";
    } else if (command.empty()) {
      check.fix =
          "more than one reader is in boot mode and this one has no location to choose it by: "
          "see \"A download was interrupted\" in the README";
    } else if (!node.updaterLists) {
      check.fix = "write its firmware image again: " + command +
                  " (when brennor-cli list shows \"HID ISP\")";
    } else {
      check.fix = "write its firmware image again: " + command;
    }
    checks.push_back(check);
  }
  return checks;
}

Check CheckPcsc(const PcscFacts& pcsc) {
  if (!pcsc.reachable) {
    const char* fix = PcscServiceFix();
    // A warning and not a failure, because readers attached over HID work without the service.
    return {"pc/sc", Status::kWarn,
            "the PC/SC service does not answer: readers behind a smart-card reader are not "
            "listed",
            std::string(fix) + "; only readers reached through a smart-card reader need it"};
  }
  if (pcsc.readers.empty()) return {"pc/sc", Status::kOk, "the PC/SC service lists no reader", ""};
  std::string names;
  for (const auto& name : pcsc.readers) names += (names.empty() ? "" : ", ") + Quote(name);
  return {"pc/sc", Status::kOk, "the PC/SC service lists " + names, ""};
}

Check CheckLayout(const LayoutFacts& layout) {
  // Begins as a warning with its fix, and the three early returns only fill in what was found. The
  // ok result at the end is built anew so that it carries no fix.
  Check check{"keyboard layout", Status::kWarn, "", LayoutFix(layout.source)};
  if (layout.source == LayoutSource::kNone) {
    check.found = "not known here (" + layout.where + ")";
    return check;
  }
  const std::string named = Quote(layout.name) + " (" + layout.where + ")";
  // This has to come before the comparison: a layout that could not be compiled has no keys,
  // Differences would find nothing, and the layout would pass as ok.
  if (!layout.error.empty()) {
    check.found = named + ": " + layout.error;
    return check;
  }
  const std::string differences = Differences(layout.keys);
  if (!differences.empty()) {
    check.found = named + ": the reader's key strokes type other characters: " + differences;
    return check;
  }
  return {"keyboard layout", Status::kOk,
          named + ": digits, A-F, a-f, Enter, Tab and Space type as the reader means them", ""};
}

std::vector<Check> CheckLayouts(const LayoutFacts& layout) {
  std::vector<Check> checks{CheckLayout(layout)};
  // One level deep: a `more` inside one of these layouts is not followed.
  for (const auto& other : layout.more) checks.push_back(CheckLayout(other));
  return checks;
}

std::vector<Check> RunChecks(const SystemFacts& facts) {
  std::vector<Check> checks = CheckHidNodes(facts);
  // Both functions have the same signature, so one loop can call them; their order here is their
  // order in the output.
  for (auto* part : {&CheckInterruptOut, &CheckBootMode}) {
    const auto more = part(facts);
    checks.insert(checks.end(), more.begin(), more.end());
  }
  // Facts left at nullopt add no check at all, so a program that did not ask about PC/SC or the
  // layout says nothing on them.
  if (facts.pcsc) checks.push_back(CheckPcsc(*facts.pcsc));
  if (facts.layout) {
    const auto layouts = CheckLayouts(*facts.layout);
    checks.insert(checks.end(), layouts.begin(), layouts.end());
  }
  const auto keyboards = CheckReaderKeyboards(facts);
  checks.insert(checks.end(), keyboards.begin(), keyboards.end());
  return checks;
}

const char* StatusWord(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kWarn:
      return "warn";
    case Status::kFail:
      return "fail";
  }
  // Reached only by a value outside the enumeration, which is reported as the worst case.
  return "fail";
}

std::string FormatText(const std::vector<Check>& checks) {
  std::string text;
  for (const auto& check : checks) {
    std::string word = StatusWord(check.status);
    // Padding to six columns lines the names up with the six blanks that lead the "fix:" line:
    // "ok" gets four blanks and "warn" two.
    word.resize(6, ' ');
    // Names, locations and layouts come from devices and the system: one check, one line.
    text += word + check.name + ": " + reader_link::EscapeForTerminal(check.found) + "\n";
    if (!check.fix.empty()) {
      text += "      fix: " + reader_link::EscapeForTerminal(check.fix) + "\n";
    }
  }
  return text;
}

std::string FormatJson(const std::vector<Check>& checks) {
  // The ordered type keeps the keys as they are inserted, check, status, found, fix; the plain
  // json type would sort them by name.
  auto array = nlohmann::ordered_json::array();
  for (const auto& check : checks) {
    // The texts go in as they are, without the terminal escaping of FormatText, and an empty `fix`
    // is still written, so each object has the same four keys.
    array.push_back({{"check", check.name},
                     {"status", StatusWord(check.status)},
                     {"found", check.found},
                     {"fix", check.fix}});
  }
  // Names are shown in UTF-8; a PC/SC reader's name is the service's bytes, and anything there
  // that is not UTF-8 is kept, escaped.
  return reader_link::DumpJson(array, 2) + "\n";
}

int ExitCode(const std::vector<Check>& checks) {
  for (const auto& check : checks) {
    // Warnings do not count, so a list of nothing but warnings, or an empty one, gives 0.
    if (check.status == Status::kFail) return 1;
  }
  return 0;
}

}  // namespace diagnostics
