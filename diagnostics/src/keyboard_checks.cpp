/*
 * Turns the gathered reader keyboards into checks that say whether watch can show what each reader
 * types. A keyboard that is found and readable gives an OK line; otherwise the check is a warning,
 * and its fix depends on how far the udev rule got: not installed, not applied to this keyboard,
 * or applied while the user sits elsewhere.
 */
#include <string>

#include "diagnostics/checks.h"
#include "platform_fixes.h"

namespace diagnostics {

std::vector<Check> CheckReaderKeyboards(const SystemFacts& facts) {
  std::vector<Check> checks;
  // No value means the keyboards were not looked up, which is different from a reader found
  // without one.
  if (!facts.readerKeyboards) return checks;
  for (const auto& keyboard : *facts.readerKeyboards) {
    const std::string reader = "the reader at " + keyboard.readerPath;
    if (keyboard.node.empty()) {
      checks.push_back({"reader keyboard", Status::kWarn,
                        reader + " has no keyboard interface here",
                        std::string("watch cannot show what this reader types; a reader set to "
                                    "type has one: plug it in again, and ") +
                            TookReaderFix()});
      continue;
    }
    if (keyboard.readable) {
      checks.push_back({"reader keyboard", Status::kOk,
                        reader + " types through " + keyboard.node + ", which watch may read", ""});
      continue;
    }
    Check check{"reader keyboard", Status::kWarn,
                reader + " types through " + keyboard.node +
                    ", which this user may not read: watch cannot show what it types",
                ""};
    // The order matters: the text of the next branch dereferences the rules file, so its absence
    // is handled first.
    if (!facts.rules.file) {
      check.fix =
          "install the package (sudo apt install ./tavrix-brennor_*.deb), which puts "
          "60-tavrix-brennor.rules where udev reads it, then plug the reader in again";
    } else if (keyboard.uaccessTagged != true) {
      // An unknown tag lands here together with false, since an empty optional also differs from
      // true.
      check.fix = "the rule in " + *facts.rules.file +
                  " has not reached this keyboard yet: sudo udevadm control --reload && sudo "
                  "udevadm trigger --subsystem-match=input --action=change, or plug the reader "
                  "in again";
    } else {
      check.fix =
          "the rule gives the reader's keyboard to the user logged in at the machine's "
          "own seat: log in there (a remote or ssh login does not get it)";
    }
    checks.push_back(std::move(check));
  }
  return checks;
}

}  // namespace diagnostics
