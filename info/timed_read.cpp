#include "info/timed_read.h"

namespace {

constexpr uint32_t kResponseTimeoutMs = 1000;
// How long to wait for a read response beyond the last data: the chip sends its empty one at once,
// so a few USB frames are plenty.
constexpr uint32_t kTrailingWaitMs = 50;

// Waits for one more read response; true when one came.
bool ReadResponseCame(uint32_t waitMs, uint8_t* received)
{
    uint8_t status = 0;
    uint8_t response[HID_SMBUS_READ_RESPONSE_SIZE];
    return HidSmbus_SetTimeouts(BridgeHandle, waitMs) == HID_SMBUS_SUCCESS &&
           HidSmbus_GetReadResponse(BridgeHandle, &status, response, sizeof response, received) == HID_SMBUS_SUCCESS;
}

}  // namespace

TimedRead TimeRegisterRead(uint8_t address, uint8_t reg, uint8_t count)
{
    TimedRead read;
    read.address = address;
    read.reg = reg;
    read.bytesWanted = count;
    // Read responses still queued from the read before (the chip's trailing empty one) are taken
    // first, so that their crossing is not counted in this read's time.
    uint8_t received = 0;
    for (int i = 0; i < 16 && ReadResponseCame(1, &received); ++i) {
    }
    uint8_t bytes[255];
    read.ok = ReadRegisterObserved(bytes, address, count, reg, &read) >= count;
    read.emptyResponseAfter = ReadResponseCame(kTrailingWaitMs, &received) && received == 0;
    HidSmbus_SetTimeouts(BridgeHandle, kResponseTimeoutMs);
    return read;
}
