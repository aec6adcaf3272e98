#pragma once

#include <string>

// Windows only: where a HID interface's USB device is plugged in, as the reader list shows it.
namespace reader_link {

// The location path of the nearest ancestor of the device node `node` (a DEVINST) that is a
// USB device ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)"), else of the nearest with any; empty
// when none has one.
std::string UsbLocationOfNode(unsigned long node);

// The same for an interface path (\\?\HID#VID_...#instance#{class}); empty when the path names
// no device present.
std::string UsbLocationOfInterface(const std::string& interfacePath);

}  // namespace reader_link
