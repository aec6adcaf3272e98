/*
 * Builds the FunctionFS descriptor block for five device layouts and reads the raw bytes back with
 * a small independent parser. The fixed header is checked first because its two counts tell the
 * walker how many descriptors belong to each speed. One offset runs through both walks, so the
 * high-speed set is read from exactly where the full-speed set ended. What the walks collect is
 * then compared with the interfaces that went in, and the OUT endpoint file index is checked
 * against the same layouts.
 */
#include "usb_descriptors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader_sim/hid_report_descriptors.h"

namespace {

using reader_sim_usb::HidInterface;
using reader_sim_usb::InterfaceKind;

// Needs four readable bytes at `at`. The top byte is made unsigned before its shift because a
// promoted int of 0x80 or more would reach the sign bit.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

struct Walked {
  std::size_t descriptors = 0;
  std::vector<std::uint8_t> interfaceEndpoints;  // bNumEndpoints per interface
  std::vector<std::uint8_t> endpointAddresses;
  std::vector<std::uint16_t> reportLengths;  // wDescriptorLength of each HID descriptor
  std::vector<std::uint8_t> intervals;
};

// Walks `count` descriptors from `at` the way FunctionFS does: each says its own length.
Walked Walk(const std::vector<std::uint8_t>& blob, std::size_t& at, std::uint32_t count) {
  Walked w;
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_LT(at + 1, blob.size());
    // EXPECT_LT only records a failure and carries on, so this break is what stops the loop before
    // it reads past a block that is too short for its count.
    if (at + 1 >= blob.size()) break;
    const std::uint8_t length = blob[at];
    const std::uint8_t type = blob[at + 1];
    EXPECT_LE(at + length, blob.size());
    if (type == 0x04) {
      EXPECT_EQ(length, 9);
      w.interfaceEndpoints.push_back(blob[at + 4]);
      // The entry was just pushed, so size - 1 is the index of this interface: the first one must
      // say 0, the second 1.
      EXPECT_EQ(blob[at + 2], w.interfaceEndpoints.size() - 1) << "interfaces numbered from 0";
    } else if (type == 0x21) {
      EXPECT_EQ(length, 9);
      w.reportLengths.push_back(static_cast<std::uint16_t>(blob[at + 7] | (blob[at + 8] << 8)));
    } else if (type == 0x05) {
      EXPECT_EQ(length, 7);
      w.endpointAddresses.push_back(blob[at + 2]);
      EXPECT_EQ(blob[at + 3], 0x03) << "interrupt endpoint";
      w.intervals.push_back(blob[at + 6]);
    } else {
      ADD_FAILURE() << "unexpected descriptor type " << int{type};
    }
    // `at` belongs to the caller, so it is left on the first byte after this set.
    at += length;
    ++w.descriptors;
  }
  return w;
}

TEST(UsbDescriptorsTest, FunctionFsBlockDescribesEveryConfiguration) {
  const HidInterface keyboard{InterfaceKind::kKeyboard, reader_sim::kKeyboardReportDescriptor};
  const HidInterface composite{InterfaceKind::kKeyboard,
                               reader_sim::kKeyboardConsumerReportDescriptor};
  // The reader stands last in every case below; the interval and OUT file checks at the end rely
  // on that.
  const HidInterface reader{InterfaceKind::kReader, reader_sim::kReaderReportDescriptor, false};
  const HidInterface readerOut{InterfaceKind::kReader, reader_sim::kReaderReportDescriptor, true};
  const struct {
    std::string name;
    std::vector<HidInterface> interfaces;
    // Numbers run on across interfaces and directions, and bit 7 marks IN: 0x81, 0x82, 0x03 is two
    // IN endpoints followed by OUT number 3.
    std::vector<std::uint8_t> endpoints;  // addresses in endpoint file order
    int outFile;                          // epN of the reader interface's OUT endpoint
  } cases[] = {
      {"keyboard + reader", {keyboard, reader}, {0x81, 0x82}, 0},
      {"keyboard + reader with OUT", {keyboard, readerOut}, {0x81, 0x82, 0x03}, 3},
      {"composite keyboard + reader with OUT", {composite, readerOut}, {0x81, 0x82, 0x03}, 3},
      {"boot-mode device", {reader}, {0x81}, 0},
      {"boot-mode device with OUT", {readerOut}, {0x81, 0x02}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto blob = reader_sim_usb::FunctionFsDescriptors(c.interfaces);
    // Five 4-byte words make the header: magic, total length, flags and the two counts. The test
    // has to stop here if they are missing, since Le32 does no bounds check.
    ASSERT_GE(blob.size(), 20u);
    EXPECT_EQ(Le32(blob, 0), 3u) << "format v2";
    EXPECT_EQ(Le32(blob, 4), blob.size());
    EXPECT_EQ(Le32(blob, 8), 3u) << "full- and high-speed sets";
    std::size_t at = 20;
    const Walked full = Walk(blob, at, Le32(blob, 12));
    const Walked high = Walk(blob, at, Le32(blob, 16));
    EXPECT_EQ(at, blob.size()) << "the counts cover the whole block";
    for (const Walked* w : {&full, &high}) {
      EXPECT_EQ(w->endpointAddresses, c.endpoints);
      // An assertion rather than an expectation, because the loop below indexes by interface.
      ASSERT_EQ(w->reportLengths.size(), c.interfaces.size());
      for (std::size_t i = 0; i < c.interfaces.size(); ++i) {
        EXPECT_EQ(w->reportLengths[i], c.interfaces[i].reportDescriptor.size());
        EXPECT_EQ(w->interfaceEndpoints[i], c.interfaces[i].outEndpoint ? 2 : 1);
      }
    }
    // The reader's 1 ms polling at both speeds: 1 frame, 2^(4-1) microframes.
    EXPECT_EQ(full.intervals.back(), 1);
    // The last interval is that of the reader's final endpoint, its OUT one where it has one.
    EXPECT_EQ(high.intervals.back(), 4);
    EXPECT_EQ(reader_sim_usb::OutEndpointFile(c.interfaces, c.interfaces.size() - 1), c.outFile);
  }
}

}  // namespace
