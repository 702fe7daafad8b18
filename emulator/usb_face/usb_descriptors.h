#pragma once
// What the emulated bridge's USB face tells the host about itself: the HID report descriptor and
// the FunctionFS blobs (interface, HID and endpoint descriptors; strings).
#include <cstdint>
#include <vector>

// Vendor-defined reports with the CP2112's IDs and sizes: the features the tool uses, each at its
// own size, and the interrupt reports 0x10..0x17 of 63 bytes after the ID, both directions.
std::vector<uint8_t> HidReportDescriptor();

// For FunctionFS's ep0: one HID interface with an interrupt IN (ep1) and an interrupt OUT (ep2)
// endpoint, 64-byte packets every 1 ms, at full and at high speed.
std::vector<uint8_t> FunctionFsDescriptors();
std::vector<uint8_t> FunctionFsStrings();

// The HID class descriptor that sits between the interface and its endpoints.
std::vector<uint8_t> HidClassDescriptor();
