#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace reader_sim_usb {

enum class InterfaceKind { kKeyboard, kReader };

// One HID interface of the simulated device: what it is and the report descriptor it hands out.
struct HidInterface {
  InterfaceKind kind = InterfaceKind::kReader;
  std::span<const std::uint8_t> reportDescriptor;
  bool outEndpoint = false;  // an interrupt OUT endpoint beside the interrupt IN one
};

// The 9-byte HID class descriptor of an interface (bcdHID 1.11, one report descriptor).
std::vector<std::uint8_t> HidClassDescriptor(const HidInterface& interface);

// The FunctionFS descriptor block (format v2, full- and high-speed sets) for the interfaces,
// numbered from 0 in order. Endpoint files come out as ep1, ep2, ... in the order of
// EndpointsOf: per interface its IN endpoint, then its OUT endpoint when it has one.
std::vector<std::uint8_t> FunctionFsDescriptors(std::span<const HidInterface> interfaces);

// A FunctionFS strings block with no strings: the device's strings come from configfs.
std::vector<std::uint8_t> FunctionFsNoStrings();

// Index of an interface's OUT endpoint file (1-based, epN), or 0 when it has none.
int OutEndpointFile(std::span<const HidInterface> interfaces, std::size_t interfaceIndex);

}  // namespace reader_sim_usb
