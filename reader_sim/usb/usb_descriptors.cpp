/*
 * Serialises a list of HID interfaces into the little-endian byte blocks that FunctionFS takes on
 * its control file. The header goes out first with zeros for the total length and the two counts,
 * then one descriptor set per speed is appended and the zeros are overwritten. Endpoints are
 * numbered in the order they are appended, IN before OUT within an interface. OutEndpointFile
 * repeats that counting without building anything, so the two must change together.
 */
#include "usb_descriptors.h"

#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>

namespace reader_sim_usb {
namespace {

void PutLe16(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void PutLe32(std::vector<std::uint8_t>& out, std::size_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, (value >> 16) & 0xFFFF);
}

// Overwrites four bytes that are already in `out` and never grows it, so the place must have been
// reserved with PutLe32 before.
void SetLe32(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

enum class Speed { kFull, kHigh };

// bInterval: milliseconds at full speed, 2^(n-1) microframes of 125 us at high speed.
std::uint8_t Interval(Speed speed, bool keyboard) {
  // At high speed 7 means 2^6 = 64 microframes, and 64 x 125 us is 8 ms.
  if (keyboard) return speed == Speed::kFull ? 10 : 7;  // 10 ms, 8 ms
  return speed == Speed::kFull ? 1 : 4;                 // 1 ms both
}

// Appends one speed's descriptors; returns how many descriptors it added.
std::size_t AppendSet(std::vector<std::uint8_t>& out, std::span<const HidInterface> interfaces,
                      Speed speed) {
  std::size_t count = 0;
  // Endpoint 0 is the control endpoint, so numbering starts at 1. It restarts for each speed,
  // which gives both sets the same addresses.
  std::uint8_t endpointNumber = 1;
  for (std::size_t i = 0; i < interfaces.size(); ++i) {
    const HidInterface& f = interfaces[i];
    const bool keyboard = f.kind == InterfaceKind::kKeyboard;
    out.insert(out.end(), {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, static_cast<std::uint8_t>(i), 0,
                           static_cast<std::uint8_t>(f.outEndpoint ? 2 : 1), USB_CLASS_HID,
                           static_cast<std::uint8_t>(keyboard ? 1 : 0),  // boot subclass
                           static_cast<std::uint8_t>(keyboard ? 1 : 0),  // keyboard protocol
                           0});
    const auto hid = HidClassDescriptor(f);
    out.insert(out.end(), hid.begin(), hid.end());
    // The interface descriptor and its HID class descriptor; endpoints are counted as they are
    // added.
    count += 2;
    const std::size_t packet = keyboard ? 8 : 64;
    // IN comes first, so a reader with OUT behind a keyboard gets 0x82 and then 0x03.
    for (const bool in : {true, false}) {
      if (!in && !f.outEndpoint) continue;
      out.insert(out.end(), {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT,
                             static_cast<std::uint8_t>(endpointNumber | (in ? USB_DIR_IN : 0)),
                             USB_ENDPOINT_XFER_INT});
      PutLe16(out, packet);
      out.push_back(Interval(speed, keyboard));
      ++endpointNumber;
      ++count;
    }
  }
  return count;
}

}  // namespace

std::vector<std::uint8_t> HidClassDescriptor(const HidInterface& interface) {
  // Seven bytes here and the two length bytes make up the 9 announced in front. The length field
  // is 16 bits wide, so a report descriptor must stay below 65536 bytes.
  std::vector<std::uint8_t> out = {9, 0x21, 0x11, 0x01, 0x00, 1, 0x22};
  PutLe16(out, interface.reportDescriptor.size());
  return out;
}

std::vector<std::uint8_t> FunctionFsDescriptors(std::span<const HidInterface> interfaces) {
  std::vector<std::uint8_t> out;
  PutLe32(out, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
  PutLe32(out, 0);  // total length, set below
  PutLe32(out, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
  const std::size_t countsAt = out.size();
  PutLe32(out, 0);
  PutLe32(out, 0);
  // AppendSet has finished growing the vector before SetLe32 writes into it. For a keyboard and a
  // reader without OUT it returns 6: an interface, a HID and an endpoint descriptor for each.
  SetLe32(out, countsAt, AppendSet(out, interfaces, Speed::kFull));
  SetLe32(out, countsAt + 4, AppendSet(out, interfaces, Speed::kHigh));
  // Comes last because the length covers the whole block: 20 header bytes plus two sets of 50 give
  // 120 in that example.
  SetLe32(out, 4, out.size());
  return out;
}

std::vector<std::uint8_t> FunctionFsNoStrings() {
  std::vector<std::uint8_t> out;
  PutLe32(out, FUNCTIONFS_STRINGS_MAGIC);
  // Total length of the block, its four words included.
  PutLe32(out, 16);
  PutLe32(out, 0);  // strings
  PutLe32(out, 0);  // languages
  return out;
}

// Counts endpoint files up to the interface asked for. With a keyboard and a reader with OUT,
// index 1 counts 1, then 2 for the reader's IN, and returns 3. An index past the end gives 0.
int OutEndpointFile(std::span<const HidInterface> interfaces, std::size_t interfaceIndex) {
  int file = 0;
  for (std::size_t i = 0; i < interfaces.size() && i <= interfaceIndex; ++i) {
    ++file;  // IN
    if (interfaces[i].outEndpoint) {
      ++file;
      if (i == interfaceIndex) return file;
    }
  }
  return 0;
}

}  // namespace reader_sim_usb
