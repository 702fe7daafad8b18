#pragma once
// A USB device's slot on Windows: the first of its location paths (DEVPKEY_Device_LocationPaths), a
// string that names the port chain from the PCI root, the same each time that port is used, such as
// "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)". Portable, so that the suite checks it on canned
// property values on every platform.
#include <cstddef>
#include <string>

// The first non-empty string of the property's value: strings of `chars` UTF-16 code units in all,
// each ended by a NUL, the list by one more. Beyond ASCII a character reads as '?'. Empty when the
// value holds none.
std::string FirstLocationPath(const char16_t* value, size_t chars);
