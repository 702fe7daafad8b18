#include "info/timed_read.h"

#include "clock/device_time.h"
#include "clock/wait.h"

namespace {

constexpr uint32_t kResponseTimeoutMs = 1000;
// How long to wait for a read response beyond the last data: the chip sends its empty one at once,
// so a few USB frames are plenty.
constexpr uint32_t kTrailingWaitMs = 50;
constexpr int kMaxRoundTrips = 100000;

bool WaitNoLongerThan(uint64_t deadlineMs)
{
    const uint64_t now = NowMs();
    return now < deadlineMs &&
           HidSmbus_SetTimeouts(BridgeHandle, static_cast<uint32_t>(deadlineMs - now)) == HID_SMBUS_SUCCESS;
}

// Read responses still queued from the read before (the chip's trailing empty one) are taken first,
// so that their crossing is not counted in this read's time.
void TakeLeftoverResponses()
{
    uint8_t status = 0, received = 0;
    uint8_t response[HID_SMBUS_READ_RESPONSE_SIZE];
    HidSmbus_SetTimeouts(BridgeHandle, 1);
    for (int i = 0; i < 16; ++i) {
        if (HidSmbus_GetReadResponse(BridgeHandle, &status, response, sizeof response, &received) != HID_SMBUS_SUCCESS)
            break;
    }
}

void Measure(TimedRead& read, uint64_t deadlineMs)
{
    const uint64_t startUs = NowUs();
    const uint8_t target[1] = {read.reg};
    if (HidSmbus_AddressReadRequest(BridgeHandle, read.address, read.bytesWanted, 1, target) != HID_SMBUS_SUCCESS)
        return;
    uint8_t s0 = HID_SMBUS_S0_BUSY;
    while (s0 == HID_SMBUS_S0_BUSY) {
        uint8_t s1 = 0;
        uint16_t retries = 0, bytesRead = 0;
        if (read.busyStatusResponses == kMaxRoundTrips || !WaitNoLongerThan(deadlineMs) ||
            HidSmbus_TransferStatusRequest(BridgeHandle) != HID_SMBUS_SUCCESS ||
            HidSmbus_GetTransferStatusResponse(BridgeHandle, &s0, &s1, &retries, &bytesRead) != HID_SMBUS_SUCCESS)
            return;
        if (s0 == HID_SMBUS_S0_BUSY)
            ++read.busyStatusResponses;
    }
    read.reachedNotBusy = true;
    read.finalStatus = s0;
    read.notBusyAfterUs = NowUs() - startUs;
    // A failed transfer brings one response to its forced read; a good one is forced again while
    // bytes are missing, as the updater does.
    const bool failed = s0 == HID_SMBUS_S0_ERROR;
    while (read.bytesReceived < read.bytesWanted && read.readResponses < kMaxRoundTrips) {
        uint8_t status = 0, received = 0;
        uint8_t response[HID_SMBUS_READ_RESPONSE_SIZE];
        if (HidSmbus_ForceReadResponse(BridgeHandle, static_cast<uint16_t>(read.bytesWanted - read.bytesReceived)) !=
                HID_SMBUS_SUCCESS ||
            !WaitNoLongerThan(deadlineMs) ||
            HidSmbus_GetReadResponse(BridgeHandle, &status, response, sizeof response, &received) != HID_SMBUS_SUCCESS)
            return;
        ++read.readResponses;
        read.bytesReceived += received;
        if (failed)
            return;
    }
    read.ok = read.bytesReceived >= read.bytesWanted;
    uint8_t status = 0, received = 0;
    uint8_t response[HID_SMBUS_READ_RESPONSE_SIZE];
    read.emptyResponseAfter =
        HidSmbus_SetTimeouts(BridgeHandle, kTrailingWaitMs) == HID_SMBUS_SUCCESS &&
        HidSmbus_GetReadResponse(BridgeHandle, &status, response, sizeof response, &received) == HID_SMBUS_SUCCESS &&
        received == 0;
}

}  // namespace

TimedRead TimeRegisterRead(uint8_t address, uint8_t reg, uint8_t count)
{
    TimedRead read;
    read.address = address;
    read.reg = reg;
    read.bytesWanted = count;
    TakeLeftoverResponses();
    Measure(read, NowMs() + kResponseTimeoutMs);
    HidSmbus_SetTimeouts(BridgeHandle, kResponseTimeoutMs);
    return read;
}
