#pragma once
// What the emulated bridge's USB face tells the host about itself: the HID report descriptor and
// the FunctionFS blobs (interface, HID and endpoint descriptors; strings).
#include <cstdint>
#include <vector>

// Vendor-defined reports in the shape of the CP2112's: features 0x01-0x06 and 0x20-0x24, each at its
// own size; inputs 0x13 and 0x16 and outputs 0x10-0x12, 0x14, 0x15 and 0x17 of 63 bytes after the ID.
std::vector<uint8_t> HidReportDescriptor();

// For FunctionFS's ep0: one HID interface with an interrupt IN (0x81) and an interrupt OUT (0x01)
// endpoint, 64-byte packets every 1 ms, at full and at high speed. (The kernel numbers the endpoints
// itself; the README says what the host sees.)
std::vector<uint8_t> FunctionFsDescriptors();
std::vector<uint8_t> FunctionFsStrings();

// The HID class descriptor that sits between the interface and its endpoints.
std::vector<uint8_t> HidClassDescriptor();
