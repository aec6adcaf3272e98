/*
 * Checks the diagnostics from gathered facts to printed output, without real devices. Most tests
 * build a SystemFacts by hand with Reader and WithNode, change the one fact under test, and look
 * at the status and fix text that come back. The tables run one row per cause, with SCOPED_TRACE
 * or the failing text telling the rows apart. The last test goes the whole way: a simulated
 * backend and a fake probe feed GatherFacts, and its facts go through RunChecks.
 */
#include "diagnostics/checks.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "diagnostics/gather.h"
#include "reader_link/device_table.h"
#include "reader_sim/sim_backend.h"

namespace diagnostics {
namespace {

// Where the platform shows whether it took a reader.
#ifdef _WIN32
constexpr const char* kTookReaderTool = "Device Manager shows whether Windows took it";
#else
// Searched for as a part of the fix in the table of refused opens, so it has to match the wording
// of the platform's own fix text.
constexpr const char* kTookReaderTool = "dmesg shows whether the kernel took it";
#endif

// The baseline is an accepted reader that opened without failure; tests then change single fields.
// The ids and path also appear in expected texts, such as 19f5:1009 at /dev/hidraw3.
HidNodeFacts Reader(reader_link::FailureKind open = reader_link::FailureKind::kNone) {
  HidNodeFacts node;
  node.path = "/dev/hidraw3";
  node.vendorId = 0x19F5;
  node.productId = 0x1009;
  node.name = "Card Reader";
  node.accepted = true;
  node.open = open;
  return node;
}

// Starts from a system with its udev rule installed, so a test about a missing rule has to reset
// rules.file itself.
SystemFacts WithNode(HidNodeFacts node) {
  SystemFacts facts;
  facts.acceptedIds = "vendor 19f5";
  facts.rules = {true, "/lib/udev/rules.d/60-tavrix-brennor.rules"};
  facts.hidNodes.push_back(std::move(node));
  return facts;
}

// Compares the whole text rather than a part, which also pins down the indentation of the fix line
// and that nothing else is printed.
TEST(DiagnosticsReaders, NoReaderIsOneFailLineWithTheNextStep) {
  SystemFacts facts;
  facts.acceptedIds = "vendor 19f5";
  // A device of another maker is not a reader and is not named.
  HidNodeFacts other = Reader();
  other.accepted = false;
  facts.hidNodes.push_back(other);
  const auto checks = RunChecks(facts);
  // Each platform names its own tool: a Windows user has no lsusb.
#ifdef _WIN32
  EXPECT_EQ(FormatText(checks),
            "fail  reader: no reader attached: no HID device with vendor 19f5\n"
            "      fix: plug the reader in; if it is plugged in, Device Manager shows whether "
            "Windows sees it: the reader is listed under \"Human Interface Devices\"\n");
#else
  EXPECT_EQ(FormatText(checks),
            "fail  reader: no reader attached: no HID device with vendor 19f5\n"
            "      fix: plug the reader in; if it is plugged in, lsusb shows whether the machine "
            "sees it and under which ids\n");
#endif
  // One failing check is enough for exit code 1.
  EXPECT_EQ(ExitCode(checks), 1);

  // The updater lists PC/SC readers too: with one there, no HID reader is no failure.
  facts.pcsc = PcscFacts{true, {"Virtual PCD 00 00"}};
  EXPECT_EQ(ExitCode(RunChecks(facts)), 0);
}

// Access denied is one failure kind with several causes, so the rule facts decide the fix: whether
// the platform uses rules, whether the file is installed, and whether the node carries the tag.
// The rows for a node that is gone or fails otherwise have the rule in force, and still must not
// get a rule fix.
TEST(DiagnosticsReaders, EachCauseOfARefusedOpenGetsItsOwnFix) {
  struct Case {
    const char* what;
    reader_link::FailureKind open;
    bool platformUsesRules;
    bool rulesInstalled;
    // No value means the tag could not be read; with a rule installed that leads to the same
    // reload advice as false.
    std::optional<bool> tagged;
    Status status;
    const char* fixPart;
  };
  const Case cases[] = {
      {"opened", reader_link::FailureKind::kNone, true, false, std::nullopt, Status::kOk, ""},
      {"no rule", reader_link::FailureKind::kAccessDenied, true, false, std::nullopt, Status::kFail,
       "install the package"},
      {"rule not applied", reader_link::FailureKind::kAccessDenied, true, true, false,
       Status::kFail,
       "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw "
       "--action=change"},
      {"no udev database", reader_link::FailureKind::kAccessDenied, true, true, std::nullopt,
       Status::kFail, "sudo udevadm control --reload"},
      {"rule applied, other seat", reader_link::FailureKind::kAccessDenied, true, true, true,
       Status::kFail, "log in there"},
      {"no rules on this platform", reader_link::FailureKind::kAccessDenied, false, false,
       std::nullopt, Status::kFail, "another program may hold the reader"},
      {"gone", reader_link::FailureKind::kNoReader, true, true, true, Status::kFail,
       "plug the reader in again"},
      {"other", reader_link::FailureKind::kCannotOpen, true, true, true, Status::kFail,
       kTookReaderTool},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HidNodeFacts node = Reader(c.open);
    node.uaccessTagged = c.tagged;
    SystemFacts facts = WithNode(node);
    facts.rules.platformUsesRules = c.platformUsesRules;
    // WithNode always sets a rules file, so rows without one have to take it away.
    if (!c.rulesInstalled) facts.rules.file.reset();
    const auto checks = CheckHidNodes(facts);
    // An ASSERT, because the lines below index the first check and must not run on an empty list.
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].status, c.status);
    EXPECT_NE(checks[0].found.find("\"Card Reader\" at /dev/hidraw3 (19f5:1009)"),
              std::string::npos);
    EXPECT_NE(checks[0].fix.find(c.fixPart), std::string::npos) << checks[0].fix;
    // Holds in both directions: an OK check carries no fix, and a failing one must offer one.
    EXPECT_EQ(checks[0].fix.empty(), c.status == Status::kOk);
  }
}

// The warning needs an OUT endpoint and no matching quirk. A parameter that cannot be read counts
// as no quirk, while an endpoint state that is unknown gives no check at all.
TEST(DiagnosticsCommands, InterruptOutEndpointWarnsUntilTheQuirkIsInForce) {
  // The exact line the user has to put in the modprobe configuration, built from the ids of the
  // reader under test.
  const std::string line = "options usbhid quirks=0x19f5:0x1009:0x40000";
  struct Case {
    const char* what;
    std::optional<bool> interruptOut;
    std::optional<std::string> quirks;
    int checks;
    Status status;
  };
  const Case cases[] = {
      {"not USB, or not read", std::nullopt, std::nullopt, 0, Status::kOk},
      {"no OUT endpoint", false, "(null)", 1, Status::kOk},
      {"OUT endpoint, no quirk", true, "(null)", 1, Status::kWarn},
      {"OUT endpoint, module parameter unreadable", true, std::nullopt, 1, Status::kWarn},
      {"OUT endpoint, quirk for another reader", true, "0x19f5:0x1103:0x40000", 1, Status::kWarn},
      {"OUT endpoint, quirk in force", true, "0x19f5:0x1009:0x40000", 1, Status::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HidNodeFacts node = Reader();
    node.interruptOut = c.interruptOut;
    SystemFacts facts = WithNode(node);
    facts.usbhidQuirks = c.quirks;
    const auto checks = CheckInterruptOut(facts);
    ASSERT_EQ(checks.size(), static_cast<std::size_t>(c.checks));
    // The first row expects an empty list, so there is nothing to index.
    if (c.checks == 0) continue;
    EXPECT_EQ(checks[0].status, c.status);
    if (c.status == Status::kWarn) {
      EXPECT_NE(checks[0].fix.find(line), std::string::npos) << checks[0].fix;
      EXPECT_NE(checks[0].fix.find("/etc/modprobe.d/"), std::string::npos);
      EXPECT_NE(checks[0].fix.find("reboot"), std::string::npos);
      EXPECT_NE(checks[0].fix.find("modprobe -r usbhid"), std::string::npos);
    }
  }
  // A reader that is not listed is judged by the reader check alone.
  HidNodeFacts refused = Reader(reader_link::FailureKind::kAccessDenied);
  // Even with an OUT endpoint present, a reader that could not be opened adds no second line about
  // commands.
  refused.interruptOut = true;
  EXPECT_TRUE(CheckInterruptOut(WithNode(refused)).empty());
}

// The parameter is a comma-separated list of vendor:product:flags. The ids must both match, and
// the flags are tested as bits: 0x40004 contains 0x40000 and counts, 0x00004 does not. Upper-case
// hex, a trailing newline and unreadable entries beside a good one are tolerated, but an entry
// without flags is not a match.
TEST(DiagnosticsCommands, QuirkParameterText) {
  struct Case {
    const char* text;
    bool inForce;
  };
  const Case cases[] = {
      {"", false},
      {"(null)", false},
      {"0x19f5:0x1009:0x40000", true},
      {"0x19F5:0x1009:0x40000\n", true},
      {"0x19f5:0x1009:0x00004", false},  // another quirk of the same reader
      {"0x10c4:0x1009:0x40000,0x19f5:0x1009:0x40004", true},
      {"0x19f5:0x1009", false},
      {"0x19f5:0x1009:0x40000,(null)", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SetReportQuirkInForce(c.text, 0x19F5, 0x1009), c.inForce) << c.text;
  }
}

// The fix should be a command that reaches exactly this device. The location is preferred, because
// several devices can share the name "HID ISP"; the name serves only when there is no location and
// no second device in boot mode. With neither usable, the fix explains instead of giving a
// command.
TEST(DiagnosticsBootMode, AStaleIspDeviceNamesItsLocationAndTheCommandThatFinishesIt) {
  HidNodeFacts isp = Reader();
  isp.name = "HID ISP";
  isp.productId = 0x0B03;
  struct Case {
    // No value means the profile has no updater test to ask, so the command is given with a
    // condition attached.
    std::optional<bool> updaterLists;
    const char* location;
    int devices;  // "HID ISP" devices present, this one among them
    const char* fixPart;
  };
  const Case cases[] = {
      {true, "usb-0000:00:14.0-2", 1, "brennor-cli --reader-port usb-0000:00:14.0-2 flash FILE"},
      // Another in boot mode beside it: still this one, by its location.
      {true, "usb-0000:00:14.0-2", 2, "brennor-cli --reader-port usb-0000:00:14.0-2 flash FILE"},
      {std::nullopt, "usb-0000:00:14.0-2", 1,
       "--reader-port usb-0000:00:14.0-2 flash FILE (when brennor-cli list shows \"HID ISP\")"},
      // A location that would not paste as it is into a shell is not printed as a command.
      {true, "a b;$(x)", 1, "--reader-port LOCATION flash FILE, with the location brennor-cli"},
      {true, "", 1, "brennor-cli --reader \"HID ISP\" flash FILE"},
      {true, "", 2, "more than one reader is in boot mode"},
      {false, "usb-0000:00:14.0-2", 1, "brennor-cli does not list it (vendor 19f5)"},
  };
  for (const auto& c : cases) {
    isp.updaterLists = c.updaterLists;
    isp.location = c.location;
    SystemFacts facts = WithNode(isp);
    // The copy has another path and no location, so the first check must be told apart by its own
    // facts and not by those of its neighbour.
    HidNodeFacts other = isp;
    other.location = "";
    other.path = "/dev/hidraw9";
    // Starts at 1 because WithNode has already added the first device: two devices means one copy.
    for (int i = 1; i < c.devices; ++i) facts.hidNodes.push_back(other);
    const auto checks = CheckBootMode(facts);
    // Each device in boot mode gets its own check, in the order of hidNodes, so index 0 is the one
    // described by the row.
    ASSERT_EQ(checks.size(), static_cast<std::size_t>(c.devices));
    EXPECT_EQ(checks[0].status, Status::kWarn);
    if (*c.location != '\0') {
      EXPECT_NE(checks[0].found.find(std::string("plugged in at ") + c.location),
                std::string::npos);
    }
    EXPECT_NE(checks[0].fix.find(c.fixPart), std::string::npos) << checks[0].fix;
    // Never a name another device in boot mode may carry as well.
    if (c.devices > 1) {
      EXPECT_EQ(checks[0].fix.find("--reader \""), std::string::npos);
    }
  }
  // An ordinary reader gives no boot-mode check, not even an OK one.
  EXPECT_TRUE(CheckBootMode(WithNode(Reader())).empty());
}

// A service that cannot be reached is a warning and not a failure. Reader names are quoted and
// joined with commas in the order they were listed.
TEST(DiagnosticsPcsc, ServiceAndReaders) {
  EXPECT_EQ(CheckPcsc({false, {}}).status, Status::kWarn);
  EXPECT_EQ(CheckPcsc({true, {}}).found, "the PC/SC service lists no reader");
  const Check listed = CheckPcsc({true, {"Virtual PCD 00 00", "Virtual PCD 00 01"}});
  EXPECT_EQ(listed.status, Status::kOk);
  EXPECT_EQ(listed.found, "the PC/SC service lists \"Virtual PCD 00 00\", \"Virtual PCD 00 01\"");
}

// Each KeyOutcome pairs the character the reader means with the text the layout types for it.
// Source, place and name are fixed, so only the keys decide the result.
LayoutFacts Layout(std::vector<KeyOutcome> keys) {
  LayoutFacts layout;
  layout.source = LayoutSource::kX11;
  layout.where = "X display :0";
  layout.name = "xx";
  layout.keys = std::move(keys);
  return layout;
}

// Digits that type something else are gathered into one group: 1 and 2 give "12 type as" followed
// by both results, and the 3 that types correctly is left out. Letters are named one by one, and a
// key that types an empty string is reported as typing nothing.
TEST(DiagnosticsLayout, DifferencesAreNamedByKind) {
  struct Case {
    std::vector<KeyOutcome> keys;
    Status status;
    const char* found;
  };
  const Case cases[] = {
      {{{'1', "1"}, {'a', "a"}, {'\r', "\r"}}, Status::kOk, "type as the reader means them"},
      {{{'1', "&"}, {'2', "\xc3\xa9"}, {'3', "3"}},
       Status::kWarn,
       "the reader's key strokes type other characters: 12 type as &\xc3\xa9"},
      {{{'A', "Q"}, {'a', "q"}}, Status::kWarn, "A types as Q; a types as q"},
      {{{'\t', ""}, {' ', " "}}, Status::kWarn, "Tab types as nothing"},
  };
  for (const auto& c : cases) {
    const Check check = CheckLayout(Layout(c.keys));
    EXPECT_EQ(check.status, c.status);
    EXPECT_NE(check.found.find(c.found), std::string::npos) << check.found;
    EXPECT_EQ(check.fix.empty(), c.status == Status::kOk);
  }
  // With no layout known there are no keys to compare, and that must warn rather than pass as a
  // match.
  LayoutFacts unknown;
  unknown.where = "no X display, and there is no /etc/default/keyboard";
  EXPECT_EQ(CheckLayout(unknown).status, Status::kWarn);
  // An empty key list without an error would have no difference to show; the error text is what
  // makes this a warning.
  LayoutFacts broken = Layout({});
  broken.error = "the keyboard library does not know this layout";
  EXPECT_EQ(CheckLayout(broken).status, Status::kWarn);
}

TEST(DiagnosticsFormat, JsonCarriesEveryCheckInOrder) {
  HidNodeFacts odd = Reader(reader_link::FailureKind::kAccessDenied);
  odd.name = "carte \xe9";  // not UTF-8: a Latin-1 product string
  SystemFacts facts = WithNode(odd);
  // Without a rules file, the refused open leads to the "install the package" fix looked for
  // below.
  facts.rules.file.reset();
  facts.layout = Layout({{'1', "&"}});
  const auto checks = RunChecks(facts);
  // Parsing throws on invalid UTF-8, so a raw E9 byte from the device name would already fail
  // here.
  const auto json = nlohmann::json::parse(FormatJson(checks));
  ASSERT_EQ(json.size(), checks.size());
  EXPECT_EQ(json[0]["check"], "reader");
  EXPECT_EQ(json[0]["status"], "fail");
  EXPECT_EQ(json[0]["fix"], checks[0].fix);
  EXPECT_EQ(json[1]["check"], "keyboard layout");
  EXPECT_EQ(json[1]["status"], "warn");
  const std::string text = FormatText(checks);
  // Position 0 means the text starts with the reader check, the same one that is first in the
  // JSON.
  EXPECT_EQ(text.find("fail  reader: "), 0u);
  EXPECT_NE(text.find("\n      fix: install the package"), std::string::npos);
  // The name as the reader lists show it: the E9 byte is "é", in the text and in JSON.
  EXPECT_NE(text.find("\"carte \xc3\xa9\" at "), std::string::npos) << text;
  EXPECT_NE(json[0]["found"].get<std::string>().find("\"carte \xc3\xa9\" at "), std::string::npos);
}

// Text from a device or the system reaches the terminal escaped, one check a line.
TEST(DiagnosticsFormat, TextShowsControlCharactersEscaped) {
  HidNodeFacts odd = Reader(reader_link::FailureKind::kNone);
  // ESC ] 0 ; text BEL is the sequence that sets a terminal's window title; printed raw, a device
  // name could do that to the user's terminal.
  odd.name = "Evil\x1b]0;owned\x07";
  // A raw newline would split the check over two lines, and a tab would shift it.
  odd.location = "usb\t1\n2";
  const std::string text = FormatText(RunChecks(WithNode(odd)));
  EXPECT_NE(text.find("\"Evil\\x1b]0;owned\\x07\" at "), std::string::npos) << text;
  EXPECT_NE(text.find("plugged in at usb\\t1\\n2 is listed\n"), std::string::npos) << text;
  // Looks for the ESC byte in the whole output, not only where the name is expected.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// Each layout the desktop switches between is checked and named on its own line.
TEST(DiagnosticsLayout, EveryLayoutIsChecked) {
  // The first layout is the object itself and the others hang in its more list; RunChecks has to
  // walk both.
  LayoutFacts layouts = Layout({{'1', "&"}});
  layouts.name = "fr";
  LayoutFacts us = Layout({{'1', "1"}});
  us.name = "us";
  layouts.more.push_back(us);
  SystemFacts facts = WithNode(Reader(reader_link::FailureKind::kNone));
  facts.layout = layouts;
  const auto checks = RunChecks(facts);
  // One check for the reader, then one for each layout, with the first layout ahead of those in
  // more.
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[1].status, Status::kWarn);
  // rfind with position 0 can only match at the start, so this tests that the text begins with the
  // layout's name and source.
  EXPECT_EQ(checks[1].found.rfind("\"fr\" (X display :0)", 0), 0u) << checks[1].found;
  EXPECT_EQ(checks[2].status, Status::kOk);
  EXPECT_EQ(checks[2].found.rfind("\"us\" (X display :0)", 0), 0u) << checks[2].found;
}

// Each answer a fake system would give, so gathering is seen without a machine's devices.
class FakeProbe final : public SystemProbe {
 public:
  // Records each path asked for, so a test can tell which nodes were described. The "usb-1-"
  // prefix marks a location as the probe's and not the backend's, and only "sim:0" reports an
  // interrupt OUT endpoint.
  NodeDetails Describe(const std::string& nodePath) override {
    described.push_back(nodePath);
    return {"usb-1-" + nodePath, true, nodePath == "sim:0"};
  }
  // Rules are in use but no file was found, which matches the node that is denied access in the
  // gathering test.
  RulesFacts Rules() override { return {true, std::nullopt}; }
  std::optional<std::string> UsbhidQuirks() override { return "(null)"; }
  LayoutFacts KeyboardLayout() override { return Layout({{'1', "1"}}); }
  std::vector<std::string> described;
};

// Usage page and usage are the same for every device built here; the tests vary only path, ids and
// name.
reader_link::HidDeviceInfo Plain(std::string path, std::uint16_t vendor, std::uint16_t product,
                                 std::u16string name) {
  reader_link::HidDeviceInfo info;
  info.path = std::move(path);
  info.vendorId = vendor;
  info.productId = product;
  info.productString = std::move(name);
  info.usagePage = 0xFF00;
  info.usage = 1;
  return info;
}

// Four devices go in and three come out. The simulated reader and the locked one are accepted by
// their ids, the boot-mode one is kept for its name alone, and the device of another maker is
// dropped before it is opened or described.
TEST(DiagnosticsGather, ReadersAndBootModeDevicesAreOpenedAndDescribed) {
  reader_sim::SimBackend backend;
  backend.AddReader();
  backend.AddPlainDevice(Plain("node-denied", 0x19F5, 0x1009, u"Locked Reader"),
                         reader_link::FailureKind::kAccessDenied);
  backend.AddPlainDevice(Plain("node-mouse-maker", 0x046D, 0xC077, u"Some Device"));
  backend.AddPlainDevice(Plain("node-isp", 0x1234, 0x0001, u"HID ISP"));
  FakeProbe probe;
  // Static, so that the captureless lambda below can use it and still convert to a plain function
  // pointer.
  static constexpr reader_link::AcceptedId kIds[] = {{0x19F5, "1009"}, {0x10C4, "1009"}};
  reader_link::ProgramProfile profile;
  profile.acceptsIds = [](std::uint16_t vendor, std::uint16_t product) {
    return reader_link::IdsAccept(kIds, vendor, product);
  };
  profile.acceptedIds = kIds;
  // Looks at the vendor only, so the boot-mode device with vendor 0x1234 must come back as not
  // listed.
  profile.updaterAcceptsIds = [](std::uint16_t vendor, std::uint16_t) { return vendor == 0x19F5; };
  profile.checksKeyboardLayout = true;
  const SystemFacts facts = GatherFacts(backend, probe, profile);

  EXPECT_EQ(facts.acceptedIds, "vendor 19f5 and product 1009, or vendor 10c4 and product 1009");

  ASSERT_EQ(facts.hidNodes.size(), 3u);
  EXPECT_EQ(facts.hidNodes[0].open, reader_link::FailureKind::kNone);
  EXPECT_EQ(facts.hidNodes[0].interruptOut, true);
  // The probe's location is not empty, so it replaces the one the backend gave.
  EXPECT_EQ(facts.hidNodes[0].location, "usb-1-" + facts.hidNodes[0].path);
  EXPECT_EQ(facts.hidNodes[1].name, "Locked Reader");
  EXPECT_EQ(facts.hidNodes[1].open, reader_link::FailureKind::kAccessDenied);
  EXPECT_EQ(facts.hidNodes[2].name, "HID ISP");
  EXPECT_FALSE(facts.hidNodes[2].accepted);
  EXPECT_EQ(facts.hidNodes[2].updaterLists, false);
  EXPECT_EQ(probe.described.size(), 3u);  // the other maker's device is left alone
  EXPECT_TRUE(facts.layout.has_value());
  // GatherFacts opens devices only to learn whether it can; each handle has to be released before
  // it returns.
  EXPECT_EQ(backend.OpenHandleCount(), 0u);

  const auto checks = RunChecks(facts);
  // Two readers, the listed one's command path, the boot-mode device, the layout.
  ASSERT_EQ(checks.size(), 5u);
  // The locked reader fails, and being unopened it adds no commands check of its own.
  EXPECT_EQ(checks[1].status, Status::kFail);
  EXPECT_EQ(checks[2].name, "commands");
  // The first reader has an OUT endpoint while the probe reports "(null)" as the quirks, so the
  // quirk is not in force.
  EXPECT_EQ(checks[2].status, Status::kWarn);
  EXPECT_EQ(checks[3].name, "boot mode");
}

}  // namespace
}  // namespace diagnostics
