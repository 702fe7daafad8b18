#pragma once
// The report lengths a HID report descriptor gives, computed as Windows' HID parser does: for each
// kind (input, output, feature) the longest report of that kind, in whole bytes, plus the report ID
// byte (counted even for a device without report IDs, where it is 0).
#include "hidsmbus/hid_transport.h"

#include <cstddef>
#include <cstdint>

// False for a descriptor that cannot be walked (an item that runs past its end).
bool ReportLengthsFromDescriptor(const uint8_t* descriptor, size_t size, HidReportLengths* lengths);
