#pragma once

// Requests on the control endpoint (ep0) of the simulated USB device: what each one asks of
// which interface, decided apart from the FunctionFS file that carries them.

#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>

#include "reader_link/report.h"
#include "usb_descriptors.h"

namespace reader_sim_usb {

// A SETUP packet's fields, in host byte order.
struct SetupPacket {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
};

SetupPacket FromWire(const usb_ctrlrequest& setup);

inline constexpr std::uint8_t kReqGetReport = 0x01;
inline constexpr std::uint8_t kReqSetReport = 0x09;
inline constexpr std::uint8_t kReqSetIdle = 0x0A;
inline constexpr std::uint8_t kReqSetProtocol = 0x0B;
inline constexpr std::uint8_t kHidDescriptorType = 0x21;
inline constexpr std::uint8_t kReportDescriptorType = 0x22;
inline constexpr std::uint16_t kInputReportZero = 0x0100;   // report type 1 (input), id 0
inline constexpr std::uint16_t kOutputReportZero = 0x0200;  // report type 2 (output), id 0
// The reader's report without its id.
inline constexpr std::size_t kReaderPayload = reader_link::kReportSize - 1;

enum class ControlAction {
  kStall,
  kSendReportDescriptor,  // the interface's report descriptor
  kSendHidDescriptor,     // its HID class descriptor
  kAcknowledge,           // SET_IDLE or SET_PROTOCOL: nothing to change
  kRefuseKeyboardReport,  // a report request that reached the keyboard interface: stalled
  kReceiveOutputReport,   // SET_REPORT: the data stage may carry the reader's output report
  kSendInputReport,       // GET_REPORT: the answer to the last output report
};

struct ControlDecision {
  ControlAction action = ControlAction::kStall;
  std::size_t interface = 0;  // which one, for every action but kStall
};

// What a request asks of the device with these interfaces (numbered from 0 in order).
ControlDecision DecideControlRequest(const SetupPacket& setup,
                                     std::span<const HidInterface> interfaces);

// Whether a SET_REPORT's data stage (`received` bytes, negative when the read failed) is the
// reader's output report: type output, id 0, its 64 bytes.
bool IsReaderOutputReport(std::uint16_t value, ssize_t received);

// The FunctionFS ep0 file of one gadget: its events, and the data and status stages the
// program completes by reading or writing it.
class ControlEndpoint {
 public:
  explicit ControlEndpoint(int fd) : fd_(fd) {}

  // One event, when a whole one could be read.
  std::optional<usb_functionfs_event> ReadEvent() const;
  // The data stage of an IN request, cut to the length the host asked for.
  void Send(std::span<const std::uint8_t> data, std::uint16_t length) const;
  // The status stage of an OUT request without data.
  void Acknowledge() const;
  // A stall is I/O in the direction opposite to the request's.
  void Stall(const SetupPacket& setup) const;
  // The data stage of an OUT request: up to `length` bytes into `buffer`; the count or -1.
  ssize_t Receive(std::span<std::uint8_t> buffer, std::uint16_t length) const;

 private:
  int fd_;
};

}  // namespace reader_sim_usb
