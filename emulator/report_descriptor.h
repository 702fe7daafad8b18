#pragma once
// The chip's HID report descriptor, as every face of the emulated unit gives it: the USB face sends
// it to the host, and the in-process face answers the tool's report-length question from it.
#include <cstdint>
#include <vector>

// Vendor-defined reports in the shape of the CP2112's: features 0x01-0x06 and 0x20-0x24, each at its
// own size; inputs 0x13 and 0x16 and outputs 0x10-0x12, 0x14, 0x15 and 0x17 of 63 bytes after the ID.
std::vector<uint8_t> HidReportDescriptor();
