/*
 * Turns a SETUP packet into a decision about one HID interface, then moves the data and status
 * stages over the ep0 file. FromWire puts the fields in host byte order, DecideControlRequest
 * picks the action without any I/O, and the caller completes it through the ControlEndpoint
 * methods. A request that the decision does not recognise falls back to the default
 * ControlDecision, a stall.
 */
#include "control_requests.h"

#include <endian.h>
#include <unistd.h>

#include <algorithm>

namespace reader_sim_usb {

SetupPacket FromWire(const usb_ctrlrequest& setup) {
  return {setup.bRequestType, setup.bRequest, le16toh(setup.wValue), le16toh(setup.wIndex),
          le16toh(setup.wLength)};
}

ControlDecision DecideControlRequest(const SetupPacket& setup,
                                     std::span<const HidInterface> interfaces) {
  // A wIndex of 0x0101 names interface 1: the high byte is dropped first, and the range check
  // below then guards interfaces[number].
  const std::size_t number = setup.index & 0xFF;
  const std::uint8_t recipient = setup.requestType & USB_RECIP_MASK;
  if (recipient != USB_RECIP_INTERFACE || number >= interfaces.size()) return {};
  const auto act = [number](ControlAction action) { return ControlDecision{action, number}; };
  const std::uint8_t type = setup.requestType & USB_TYPE_MASK;
  const bool in = (setup.requestType & USB_DIR_IN) != 0;

  if (type == USB_TYPE_STANDARD && setup.request == USB_REQ_GET_DESCRIPTOR) {
    if (setup.value >> 8 == kReportDescriptorType) return act(ControlAction::kSendReportDescriptor);
    if (setup.value >> 8 == kHidDescriptorType) return act(ControlAction::kSendHidDescriptor);
    return {};
  }
  if (type != USB_TYPE_CLASS) return {};
  if (setup.request == kReqSetIdle || setup.request == kReqSetProtocol) {
    return act(ControlAction::kAcknowledge);
  }
  // Comes before the direction checks, so the keyboard refuses every class request left at this
  // point, GET_IDLE included, and not just GET_REPORT and SET_REPORT.
  if (interfaces[number].kind == InterfaceKind::kKeyboard) {
    return act(ControlAction::kRefuseKeyboardReport);
  }
  if (setup.request == kReqSetReport && !in) return act(ControlAction::kReceiveOutputReport);
  if (setup.request == kReqGetReport && in) return act(ControlAction::kSendInputReport);
  return {};
}

bool IsReaderOutputReport(std::uint16_t value, ssize_t received) {
  return value == kOutputReportZero && received == static_cast<ssize_t>(kReaderPayload);
}

std::optional<usb_functionfs_event> ControlEndpoint::ReadEvent() const {
  usb_functionfs_event event{};
  if (read(fd_, &event, sizeof(event)) != static_cast<ssize_t>(sizeof(event))) return std::nullopt;
  return event;
}

void ControlEndpoint::Send(std::span<const std::uint8_t> data, std::uint16_t length) const {
  // With 64 bytes of data, a length of 9 sends 9 and a length of 255 sends all 64.
  [[maybe_unused]] const ssize_t n =
      write(fd_, data.data(), std::min<std::size_t>(length, data.size()));
}

void ControlEndpoint::Acknowledge() const {
  [[maybe_unused]] const ssize_t n = read(fd_, nullptr, 0);
}

void ControlEndpoint::Stall(const SetupPacket& setup) const {
  // The empty read that completes an OUT request in Acknowledge stalls an IN one here, so the
  // direction has to come from the setup packet.
  if (setup.requestType & USB_DIR_IN) {
    [[maybe_unused]] const ssize_t n = read(fd_, nullptr, 0);
  } else {
    [[maybe_unused]] const ssize_t n = write(fd_, nullptr, 0);
  }
}

ssize_t ControlEndpoint::Receive(std::span<std::uint8_t> buffer, std::uint16_t length) const {
  return read(fd_, buffer.data(), std::min<std::size_t>(length, buffer.size()));
}

}  // namespace reader_sim_usb
