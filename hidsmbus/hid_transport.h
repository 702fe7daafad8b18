#pragma once
// The few HID operations the bridge library needs. One implementation per platform is linked.
#include "hidsmbus/hid_smbus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HidTransportDevice;

// Attached HID devices with this vendor and product ID, in the platform's order, each with its slot.
// Empty on failure. The one place the platform's listing is asked.
std::vector<HidSmbusListing> HidTransportList(uint16_t vid, uint16_t pid);

// Takes the claim on the device (hidsmbus/bridge_lock.h), then opens it for this program alone, for
// as long as it stays open. Null when the device cannot be opened; `inUse` says whether that is
// because another program holds it.
HidTransportDevice* HidTransportOpen(const std::string& path, bool* inUse);

// Sends one interrupt OUT report (report ID in byte 0). Bytes written, or -1.
int HidTransportWrite(HidTransportDevice* device, const uint8_t* report, size_t length);

// Waits up to timeoutMs for one interrupt IN report. Bytes read, 0 on time-out, -1 on failure.
int HidTransportRead(HidTransportDevice* device, uint8_t* report, size_t capacity, int timeoutMs);

// Feature reports; report[0] holds the report ID. Bytes transferred (ID included), or -1.
int HidTransportGetFeature(HidTransportDevice* device, uint8_t* report, size_t length);
int HidTransportSetFeature(HidTransportDevice* device, const uint8_t* report, size_t length);

// Report lengths, report ID included, as the platform's HID layer gives them (Windows hands over and
// takes whole reports of these lengths; on Linux they are computed from the report descriptor).
struct HidReportLengths {
    size_t input = 0;
    size_t output = 0;
    size_t feature = 0;
    size_t descriptorLength = 0;  // bytes of the report descriptor they come from; 0 when not seen (Windows)
};

// False when the platform does not tell.
bool HidTransportReportLengths(HidTransportDevice* device, HidReportLengths* lengths);

// Whether this user may not open the device at `path`: on Linux the hidraw node's permissions, on
// Windows an open that the system answers with "access denied".
bool HidTransportAccessDenied(const std::string& path);

void HidTransportClose(HidTransportDevice* device);
