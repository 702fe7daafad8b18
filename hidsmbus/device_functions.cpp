// Finding, opening and closing bridges.
#include "hidsmbus/hid_smbus.h"
#include "hidsmbus/in_reports.h"
#include "hidsmbus/open_devices.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Copies `text` into the caller's 260-character buffer, cut short if need be, always terminated.
void CopyString(char* destination, const std::string& text)
{
    // Cut to 259 characters so the terminator fits. Example: a 300-character path keeps its first
    // 259 characters, with the NUL at index 259.
    size_t length = std::min<size_t>(text.size(), HID_SMBUS_STRING_LENGTH - 1);
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

// The chip's version report: its part number and device version.
bool ReadVersionReport(HidTransportDevice* transport, uint8_t* partNumber, uint8_t* version)
{
    uint8_t report[cp2112::kReportSize] = {cp2112::kGetVersionInfo};
    // The reply must reach byte 2 (ID, part, version); anything shorter counts as no report.
    if (HidTransportGetFeature(transport, report, sizeof report) < static_cast<int>(cp2112::version::kSize))
        return false;
    *partNumber = report[cp2112::version::kPartNumber];
    *version = report[cp2112::version::kDeviceVersion];
    return true;
}

bool IsExpectedChip(HidTransportDevice* transport)
{
    uint8_t partNumber = 0, version = 0;
    // Only the part number is compared, so every device version of a part 0x0C chip is accepted.
    return ReadVersionReport(transport, &partNumber, &version) && partNumber == cp2112::version::kCp2112;
}

}  // namespace

HidSmbusStatus HidSmbus_GetNumDevices(uint32_t* count, uint16_t vid, uint16_t pid)
{
    if (count == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    *count = static_cast<uint32_t>(HidTransportList(vid, pid).size());
    return HID_SMBUS_SUCCESS;
}

HidSmbusStatus HidSmbus_GetString(uint32_t index, uint16_t vid, uint16_t pid, char* text, uint32_t option)
{
    // Options outside 1..6 are refused before any listing is made.
    if (text == nullptr || option < HID_SMBUS_GET_VID_STR || option > HID_SMBUS_GET_PRODUCT_STR)
        return HID_SMBUS_INVALID_PARAMETER;
    // A fresh listing on every call: the index counts this listing, not one made earlier.
    std::vector<HidSmbusListing> listings = HidTransportList(vid, pid);
    if (index >= listings.size())
        return HID_SMBUS_DEVICE_NOT_FOUND;
    const HidSmbusListing& listing = listings[index];
    std::string value;
    char hex[8];
    switch (option) {
    case HID_SMBUS_GET_VID_STR:
        // The VID and PID strings come from the arguments, not the device, as four uppercase hex
        // digits: 0x10C4 gives "10C4".
        std::snprintf(hex, sizeof hex, "%04X", vid);
        value = hex;
        break;
    case HID_SMBUS_GET_PID_STR:
        std::snprintf(hex, sizeof hex, "%04X", pid);
        value = hex;
        break;
    case HID_SMBUS_GET_PATH_STR:
        value = listing.path;
        break;
    case HID_SMBUS_GET_SERIAL_STR:
        // A device without a serial number gives an error, not an empty string.
        if (!listing.hasSerial)
            return HID_SMBUS_DEVICE_ACCESS_ERROR;
        value = listing.serial;
        break;
    case HID_SMBUS_GET_MANUFACTURER_STR:
        value = listing.manufacturer;
        break;
    default:
        value = listing.product;
        break;
    }
    // An empty value of any option is an error, and text is left unchanged.
    if (value.empty())
        return HID_SMBUS_DEVICE_ACCESS_ERROR;
    CopyString(text, value);
    return HID_SMBUS_SUCCESS;
}

HidSmbusStatus HidSmbus_ListDevices(uint16_t vid, uint16_t pid, std::vector<HidSmbusListing>* devices)
{
    if (devices == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    *devices = HidTransportList(vid, pid);
    return HID_SMBUS_SUCCESS;
}

HidSmbusStatus HidSmbus_OpenPath(HidSmbusDevice* device, const std::string& path)
{
    if (device == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    bool inUse = false;
    HidTransportDevice* transport = HidTransportOpen(path, &inUse);
    if (transport == nullptr)
        return inUse ? HID_SMBUS_DEVICE_ALREADY_OPENED : HID_SMBUS_DEVICE_ACCESS_ERROR;
    // A device that is not a CP2112 is closed again before returning, and nothing is registered.
    if (!IsExpectedChip(transport)) {
        HidTransportClose(transport);
        return HID_SMBUS_DEVICE_NOT_SUPPORTED;
    }
    // The OpenDevice is built before the stale reports are dropped, because the dropping works on
    // it; on failure the transport is closed and the OpenDevice freed with its unique_ptr.
    auto opened = std::make_unique<OpenDevice>();
    opened->transport = transport;
    // Whatever the OS queued before we came is stale.
    if (!DropWaitingInReports(*opened, cp2112::kReadResponse) ||
        !DropWaitingInReports(*opened, cp2112::kTransferStatusResponse)) {
        HidTransportClose(transport);
        return HID_SMBUS_DEVICE_IO_FAILED;
    }
    *device = RegisterOpenDevice(std::move(opened));
    return HID_SMBUS_SUCCESS;
}

HidSmbusStatus HidSmbus_Open(HidSmbusDevice* device, uint32_t index, uint16_t vid, uint16_t pid)
{
    if (device == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    std::vector<HidSmbusListing> listings = HidTransportList(vid, pid);
    if (index >= listings.size())
        return HID_SMBUS_DEVICE_NOT_FOUND;
    // Every status of OpenPath, failures included, is passed through unchanged.
    return HidSmbus_OpenPath(device, listings[index].path);
}

HidSmbusStatus HidSmbus_Close(HidSmbusDevice device)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    // The transport is closed through the entry before the handle is forgotten.
    HidTransportClose(opened->transport);
    ForgetOpenDevice(device);
    return HID_SMBUS_SUCCESS;
}

HidSmbusStatus HidSmbus_AccessDeniedPath(const std::string& path, int32_t* denied)
{
    if (denied == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    *denied = HidTransportAccessDenied(path) ? 1 : 0;
    return HID_SMBUS_SUCCESS;
}

HidSmbusStatus HidSmbus_AccessDenied(uint32_t index, uint16_t vid, uint16_t pid, int32_t* denied)
{
    if (denied == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    std::vector<HidSmbusListing> listings = HidTransportList(vid, pid);
    if (index >= listings.size())
        return HID_SMBUS_DEVICE_NOT_FOUND;
    return HidSmbus_AccessDeniedPath(listings[index].path, denied);
}

HidSmbusStatus HidSmbus_GetPartNumber(HidSmbusDevice device, uint8_t* partNumber, uint8_t* version)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    // The handle is checked before the pointers, so a bad handle with null pointers reports an
    // invalid device object.
    if (partNumber == nullptr || version == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    return ReadVersionReport(opened->transport, partNumber, version) ? HID_SMBUS_SUCCESS : HID_SMBUS_READ_ERROR;
}

HidSmbusStatus HidSmbus_GetReportLengths(HidSmbusDevice device, uint16_t* input, uint16_t* output, uint16_t* feature,
                                         uint16_t* descriptorLength)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    if (input == nullptr || output == nullptr || feature == nullptr || descriptorLength == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    HidReportLengths lengths;
    // When the platform does not tell the lengths, the outputs are left unchanged. Each length is
    // cast to 16 bits.
    if (!HidTransportReportLengths(opened->transport, &lengths))
        return HID_SMBUS_DEVICE_NOT_SUPPORTED;
    *input = static_cast<uint16_t>(lengths.input);
    *output = static_cast<uint16_t>(lengths.output);
    *feature = static_cast<uint16_t>(lengths.feature);
    *descriptorLength = static_cast<uint16_t>(lengths.descriptorLength);
    return HID_SMBUS_SUCCESS;
}

HidSmbusStatus HidSmbus_IsOpened(HidSmbusDevice device, int32_t* opened)
{
    if (opened == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    *opened = FindOpenDevice(device) != nullptr ? 1 : 0;
    return HID_SMBUS_SUCCESS;
}
