/*
 * Checks the two decisions that need no ep0 file: which action and interface a SETUP packet leads
 * to, and whether a received data stage counts as the reader's output report. Both tests walk a
 * table of named cases, and SCOPED_TRACE puts the case's name into a failure message. Report
 * values and sizes are written as plain numbers instead of being taken from the header, so a
 * changed constant there makes a case fail.
 */
#include "control_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_sim/hid_report_descriptors.h"

namespace reader_sim_usb {
namespace {

// bRequestType: direction, type and recipient.
constexpr std::uint8_t kInStandardInterface = 0x81;
// Differs from the constant above only in the recipient bits, 0 for the device, so the stall
// expected for it shows that the recipient is looked at.
constexpr std::uint8_t kInStandardDevice = 0x80;
// Recipient 2 is an endpoint; its case puts 0x81 in wIndex, which is then an endpoint address and
// not an interface number.
constexpr std::uint8_t kInStandardEndpoint = 0x82;
constexpr std::uint8_t kOutClassInterface = 0x21;
// 0x80 for IN, 0x20 for class and 0x01 for interface make 0xA1.
constexpr std::uint8_t kInClassInterface = 0xA1;
// The type bits are 0x40 instead of 0x20. Paired with the GET_REPORT number, this shows that a
// request number has its meaning only within its type.
constexpr std::uint8_t kInVendorInterface = 0xC1;
constexpr std::uint8_t kGetStatus = 0x00;
// The decision has no branch of its own for this request, so the outcome depends on the interface:
// a stall on the reader, a refusal on the keyboard.
constexpr std::uint8_t kGetIdle = 0x02;

TEST(ControlRequestsTest, EachRequestGoesToItsInterfaceOrIsStalled) {
  // The position gives the interface number: the keyboard is 0 and the reader 1, so index 2 is the
  // first one out of range.
  const std::vector<HidInterface> reader{
      {InterfaceKind::kKeyboard, reader_sim::kKeyboardReportDescriptor, false},
      {InterfaceKind::kReader, reader_sim::kReaderReportDescriptor, false}};
  // Without the keyboard the reader becomes interface 0. A SET_REPORT to interface 0 is refused on
  // the device above but accepted here, which shows that the choice follows the interface's kind
  // and not its number.
  const std::vector<HidInterface> bootMode{
      {InterfaceKind::kReader, reader_sim::kReaderReportDescriptor, false}};
  using A = ControlAction;
  const struct {
    std::string name;
    const std::vector<HidInterface>* device;
    SetupPacket setup;  // length plays no part in the decision
    ControlAction action;
    std::size_t interface;
  } cases[] = {
      {"reader's report descriptor",
       &reader,
       {kInStandardInterface, USB_REQ_GET_DESCRIPTOR, 0x2200, 1, 255},
       A::kSendReportDescriptor,
       1},
      {"keyboard's report descriptor",
       &reader,
       {kInStandardInterface, USB_REQ_GET_DESCRIPTOR, 0x2200, 0, 255},
       A::kSendReportDescriptor,
       0},
      {"HID class descriptor",
       &reader,
       {kInStandardInterface, USB_REQ_GET_DESCRIPTOR, 0x2100, 1, 9},
       A::kSendHidDescriptor,
       1},
      {"physical descriptor: none",
       &reader,
       {kInStandardInterface, USB_REQ_GET_DESCRIPTOR, 0x2300, 1, 9},
       A::kStall,
       0},
      {"string descriptor asked of an interface",
       &reader,
       {kInStandardInterface, USB_REQ_GET_DESCRIPTOR, 0x0302, 1, 255},
       A::kStall,
       0},
      {"a descriptor asked of the device",
       &reader,
       {kInStandardDevice, USB_REQ_GET_DESCRIPTOR, 0x2200, 1, 255},
       A::kStall,
       0},
      {"an endpoint's request",
       &reader,
       {kInStandardEndpoint, kGetStatus, 0, 0x81, 2},
       A::kStall,
       0},
      {"other standard request of an interface",
       &reader,
       {kInStandardInterface, kGetStatus, 0, 1, 2},
       A::kStall,
       0},
      {"interface past the last",
       &reader,
       {kInStandardInterface, USB_REQ_GET_DESCRIPTOR, 0x2200, 2, 255},
       A::kStall,
       0},
      {"only the low byte of wIndex names the interface",
       &reader,
       {kInClassInterface, kReqGetReport, 0x0100, 0x0101, 64},
       A::kSendInputReport,
       1},
      {"SET_IDLE on the keyboard",
       &reader,
       {kOutClassInterface, kReqSetIdle, 0, 0, 0},
       A::kAcknowledge,
       0},
      {"SET_IDLE on the reader",
       &reader,
       {kOutClassInterface, kReqSetIdle, 0, 1, 0},
       A::kAcknowledge,
       1},
      {"SET_PROTOCOL (boot) on the keyboard",
       &reader,
       {kOutClassInterface, kReqSetProtocol, 0, 0, 0},
       A::kAcknowledge,
       0},
      {"GET_IDLE: not answered", &reader, {kInClassInterface, kGetIdle, 0, 1, 1}, A::kStall, 0},
      {"keyboard LEDs by SET_REPORT",
       &reader,
       {kOutClassInterface, kReqSetReport, 0x0200, 0, 1},
       A::kRefuseKeyboardReport,
       0},
      {"GET_REPORT of the keyboard",
       &reader,
       {kInClassInterface, kReqGetReport, 0x0100, 0, 8},
       A::kRefuseKeyboardReport,
       0},
      {"GET_IDLE of the keyboard counts as a report request",
       &reader,
       {kInClassInterface, kGetIdle, 0, 0, 1},
       A::kRefuseKeyboardReport,
       0},
      {"the reader's output report",
       &reader,
       {kOutClassInterface, kReqSetReport, 0x0200, 1, 64},
       A::kReceiveOutputReport,
       1},
      {"SET_REPORT with the IN direction",
       &reader,
       {kInClassInterface, kReqSetReport, 0x0200, 1, 64},
       A::kStall,
       0},
      {"the reader's input report",
       &reader,
       {kInClassInterface, kReqGetReport, 0x0100, 1, 64},
       A::kSendInputReport,
       1},
      {"GET_REPORT with the OUT direction",
       &reader,
       {kOutClassInterface, kReqGetReport, 0x0100, 1, 64},
       A::kStall,
       0},
      {"vendor request", &reader, {kInVendorInterface, kReqGetReport, 0x0100, 1, 64}, A::kStall, 0},
      {"boot-mode device: its one interface is the reader",
       &bootMode,
       {kOutClassInterface, kReqSetReport, 0x0200, 0, 64},
       A::kReceiveOutputReport,
       0},
      {"boot-mode device has no interface 1",
       &bootMode,
       {kInClassInterface, kReqGetReport, 0x0100, 1, 64},
       A::kStall,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ControlDecision d = DecideControlRequest(c.setup, *c.device);
    EXPECT_EQ(d.action, c.action);
    // A stall concerns no particular interface, so the 0 in those rows is only a filler and is not
    // compared.
    if (c.action != ControlAction::kStall) {
      EXPECT_EQ(d.interface, c.interface);
    }
  }
}

// The value has to match as a whole, type 2 in the high byte and id 0 in the low one: 0x0201 fails
// by its id and 0x0300 by its type, although 64 bytes arrived. The lengths 63 and 65 pin the size
// from both sides.
TEST(ControlRequestsTest, OnlyTheReadersWholeOutputReportIsTaken) {
  const struct {
    std::string name;
    std::uint16_t value;
    // Signed like the result of read(), so a failed read stays -1 and cannot pass for a large
    // size.
    ssize_t received;
    bool taken;
  } cases[] = {
      {"output report id 0, 64 bytes", 0x0200, 64, true},
      {"one byte short", 0x0200, 63, false},
      {"with its report id in front", 0x0200, 65, false},
      {"the read failed", 0x0200, -1, false},
      {"no data stage", 0x0200, 0, false},
      {"report id 1", 0x0201, 64, false},
      {"feature report", 0x0300, 64, false},
      {"input report type", 0x0100, 64, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsReaderOutputReport(c.value, c.received), c.taken);
  }
}

}  // namespace
}  // namespace reader_sim_usb
