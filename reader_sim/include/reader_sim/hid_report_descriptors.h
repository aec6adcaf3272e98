#pragma once

#include <cstdint>

// The report descriptors the simulated reader presents to a kernel, through uhid or USB.
namespace reader_sim {

// The reader's configuration collection: one 64-byte input and one 64-byte output report
// in a vendor-defined collection, no report id.
inline constexpr std::uint8_t kReaderReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // usage page 0xFF00
    0x09, 0x01,        // usage 0x01
    0xA1, 0x01,        // collection (application)
    0x15, 0x00,        //   logical minimum 0
    0x26, 0xFF, 0x00,  //   logical maximum 255
    0x75, 0x08,        //   report size 8
    0x95, 0x40,        //   report count 64
    0x09, 0x01,        //   usage 0x01
    0x81, 0x02,        //   input (data, variable, absolute)
    0x95, 0x40,        //   report count 64
    0x09, 0x01,        //   usage 0x01
    0x91, 0x02,        //   output (data, variable, absolute)
    0xC0,              // end collection
};

// Boot keyboard input report. It has no LED output report on purpose: the console would
// write LED reports to it, and any report reaching this device must mean a program opened it.
// clang-format off
inline constexpr std::uint8_t kKeyboardReportDescriptor[] = {
    0x05, 0x01,                    // usage page generic desktop
    0x09, 0x06,                    // usage keyboard
    0xA1, 0x01,                    // collection (application)
    0x05, 0x07,                    //   usage page keys
    0x19, 0xE0, 0x29, 0xE7,        //   usages 0xE0 to 0xE7: the modifiers
    0x15, 0x00, 0x25, 0x01,        //   logical 0 to 1
    0x75, 0x01, 0x95, 0x08,        //   8 bits
    0x81, 0x02,                    //   input (data, variable, absolute)
    0x95, 0x01, 0x75, 0x08,        //   one byte
    0x81, 0x01,                    //   input (constant): reserved
    0x95, 0x06, 0x75, 0x08,        //   six bytes
    0x15, 0x00, 0x25, 0x65,        //   logical 0 to 0x65
    0x19, 0x00, 0x29, 0x65,        //   usages 0x00 to 0x65
    0x81, 0x00,                    //   input (data, array): the key codes
    0xC0,                          // end collection
};

// The same keyboard (report id 1) and a consumer-control collection (report id 2) on one
// interface, as many keyboard-wedge readers build it: one hidraw node, two top-level
// collections.
inline constexpr std::uint8_t kKeyboardConsumerReportDescriptor[] = {
    0x05, 0x01,                    // usage page generic desktop
    0x09, 0x06,                    // usage keyboard
    0xA1, 0x01,                    // collection (application)
    0x85, 0x01,                    //   report id 1
    0x05, 0x07,                    //   usage page keys
    0x19, 0xE0, 0x29, 0xE7,        //   usages 0xE0 to 0xE7: the modifiers
    0x15, 0x00, 0x25, 0x01,        //   logical 0 to 1
    0x75, 0x01, 0x95, 0x08,        //   8 bits
    0x81, 0x02,                    //   input (data, variable, absolute)
    0x95, 0x01, 0x75, 0x08,        //   one byte
    0x81, 0x01,                    //   input (constant): reserved
    0x95, 0x06, 0x75, 0x08,        //   six bytes
    0x15, 0x00, 0x25, 0x65,        //   logical 0 to 0x65
    0x19, 0x00, 0x29, 0x65,        //   usages 0x00 to 0x65
    0x81, 0x00,                    //   input (data, array): the key codes
    0xC0,                          // end collection
    0x05, 0x0C,                    // usage page consumer
    0x09, 0x01,                    // usage consumer control
    0xA1, 0x01,                    // collection (application)
    0x85, 0x02,                    //   report id 2
    0x15, 0x00, 0x26, 0xFF, 0x03,  //   logical 0 to 0x3FF
    0x19, 0x00, 0x2A, 0xFF, 0x03,  //   usages 0 to 0x3FF
    0x75, 0x10, 0x95, 0x01,        //   one 16-bit field
    0x81, 0x00,                    //   input (data, array)
    0xC0,                          // end collection
};
// clang-format on

}  // namespace reader_sim
