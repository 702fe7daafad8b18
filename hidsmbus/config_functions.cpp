// The bridge's SMBus settings, its response time-out and its GPIO latch.
#include "hidsmbus/hid_smbus.h"
#include "hidsmbus/open_devices.h"

using namespace cp2112;

// Checks the handle, then the arguments, then fills the 14-byte configuration feature report and
// sends it. Example: bitRate 100000 (0x186A0) goes in as 00 01 86 A0 at offsets 1..4.
HidSmbusStatus HidSmbus_SetSmbusConfig(HidSmbusDevice device, uint32_t bitRate, uint8_t ownAddress,
                                       int32_t autoReadRespond, uint16_t writeTimeoutMs, uint16_t readTimeoutMs,
                                       int32_t sclLowTimeout, uint16_t transferRetries)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    // An odd own address is refused because the field holds the 8-bit form with bit 0 clear.
    // Time-outs above 1000 ms and more than 1000 retries are refused before anything is sent.
    if (bitRate == 0 || (ownAddress & 1) != 0 || writeTimeoutMs > config::kMaxTimeoutMs ||
        readTimeoutMs > config::kMaxTimeoutMs || transferRetries > config::kMaxRetries)
        return HID_SMBUS_INVALID_PARAMETER;
    // Only the report ID is set here; every field not written below stays zero.
    uint8_t report[config::kSize] = {kSmbusConfig};
    PutBigEndian32(&report[config::kBitRate], bitRate);
    report[config::kOwnAddress] = ownAddress;
    // Any nonzero flag is sent as 1.
    report[config::kAutoReadRespond] = autoReadRespond != 0 ? 1 : 0;
    PutBigEndian16(&report[config::kWriteTimeoutMs], writeTimeoutMs);
    PutBigEndian16(&report[config::kReadTimeoutMs], readTimeoutMs);
    report[config::kSclLowTimeout] = sclLowTimeout != 0 ? 1 : 0;
    PutBigEndian16(&report[config::kTransferRetries], transferRetries);
    // Any negative result from the transport becomes a write error.
    if (HidTransportSetFeature(opened->transport, report, sizeof report) < 0)
        return HID_SMBUS_WRITE_ERROR;
    return HID_SMBUS_SUCCESS;
}

HidSmbusStatus HidSmbus_SetTimeouts(HidSmbusDevice device, uint32_t responseTimeoutMs)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    // Only stored on the handle: nothing is sent to the chip.
    opened->responseTimeoutMs = responseTimeoutMs;
    return HID_SMBUS_SUCCESS;
}

HidSmbusStatus HidSmbus_ReadLatch(HidSmbusDevice device, uint8_t* latch)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    if (latch == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    // The buffer is 64 bytes, with the GPIO report ID in byte 0.
    uint8_t report[kReportSize] = {kGetGpioValues};
    int got = HidTransportGetFeature(opened->transport, report, sizeof report);
    // The latch is at offset 1, so at least 2 bytes must come back. A failure (-1) or a reply that
    // short is a read error, and *latch is left unchanged.
    if (got <= static_cast<int>(gpio::kLatch))
        return HID_SMBUS_READ_ERROR;
    *latch = report[gpio::kLatch];
    return HID_SMBUS_SUCCESS;
}
