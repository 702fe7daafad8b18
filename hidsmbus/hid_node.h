#pragma once
// What the operating system shows of a bridge's device node besides its reports. A file of its own
// so that the in-process emulated unit can stand in for it at link time, as it does for hidapi:
// hid_node_linux.cpp asks sysfs and the node's permissions; the emulated face answers from the model.
#include <cstdint>
#include <string>
#include <vector>

// The HID report descriptor of the device at `path` (a hidraw node). False when it cannot be read.
bool HidNodeReportDescriptor(const std::string& path, std::vector<uint8_t>* descriptor);

// Whether this user lacks the right to open the device at `path` for reading and writing.
bool HidNodeAccessDenied(const std::string& path);

// The name of the USB port the device at `path` hangs on ("1-1.2"), or empty when none is found.
std::string HidNodeUsbPort(const std::string& path);
