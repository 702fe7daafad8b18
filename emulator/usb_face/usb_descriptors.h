#pragma once
// What the emulated bridge's USB face tells the host about itself: the FunctionFS blobs (interface,
// HID and endpoint descriptors; strings). The report descriptor is the model's (report_descriptor.h).
#include <cstdint>
#include <vector>

// For FunctionFS's ep0: one HID interface with an interrupt IN (0x81) and an interrupt OUT (0x01)
// endpoint, 64-byte packets every 1 ms, at full and at high speed. (The kernel numbers the endpoints
// itself; docs/dev/test-machine.md says what the host sees.)
std::vector<uint8_t> FunctionFsDescriptors();
std::vector<uint8_t> FunctionFsStrings();

// The HID class descriptor that sits between the interface and its endpoints.
std::vector<uint8_t> HidClassDescriptor();
