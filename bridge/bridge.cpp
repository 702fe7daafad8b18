#include "bridge/bridge.h"

#include "clock/wait.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kBitRate = 50000;
constexpr uint8_t kOwnAddress = 0x02;
constexpr int32_t kAutoReadRespond = 0;  // reads are fetched with a forced read response
constexpr uint16_t kWriteTimeoutMs = 1000;
constexpr uint16_t kReadTimeoutMs = 1000;
constexpr int32_t kSclLowTimeout = 1;
constexpr uint16_t kTransferRetries = 2;
constexpr uint32_t kResponseTimeoutMs = 1000;

// Round trips one read may make at most: far more than fit in its deadline, even against a device
// that answers within a microsecond; only a clock that stands still meets it.
constexpr int kMaxRoundTrips = 1000000;

}  // namespace

std::vector<BridgeListing> ListBridges()
{
    std::vector<HidSmbusListing> devices;
    std::vector<BridgeListing> bridges;
    if (HidSmbus_ListDevices(kBridgeVendorId, kBridgeProductId, &devices) != HID_SMBUS_SUCCESS)
        return bridges;
    for (const HidSmbusListing& device : devices) {
        BridgeListing bridge;
        bridge.hasSerial = device.hasSerial;
        bridge.serial = device.hasSerial ? device.serial : "";
        bridge.manufacturer = device.manufacturer;
        bridge.product = device.product;
        bridge.path = device.path;
        bridge.slot = device.slot;
        bridge.slotIsPath = device.slotIsPath;
        bridges.push_back(bridge);
    }
    return bridges;
}

int UpdaterBridgeIndex(const std::vector<BridgeListing>& bridges)
{
    for (size_t index = 0; index < bridges.size(); ++index) {
        if (bridges[index].hasSerial)
            return static_cast<int>(index);
    }
    return -1;
}

bool BridgeAccessDenied(const BridgeListing& bridge)
{
    int32_t denied = 0;
    return HidSmbus_AccessDeniedPath(bridge.path, &denied) == HID_SMBUS_SUCCESS && denied != 0;
}

Bridge::~Bridge()
{
    Close();
}

Bridge::Bridge(Bridge&& other) noexcept : handle_(std::exchange(other.handle_, nullptr))
{
}

Bridge& Bridge::operator=(Bridge&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

int Bridge::Open(const BridgeListing& bridge)
{
    Close();
    const HidSmbusStatus opened = HidSmbus_OpenPath(&handle_, bridge.path);
    if (opened == HID_SMBUS_DEVICE_ALREADY_OPENED)
        return kBridgeInUse;
    if (opened == HID_SMBUS_DEVICE_NOT_SUPPORTED)
        return kBridgeWrongPart;
    return opened == HID_SMBUS_SUCCESS ? 0 : -1;
}

bool Bridge::IsOpen() const
{
    int32_t opened = 0;
    return HidSmbus_IsOpened(handle_, &opened) == HID_SMBUS_SUCCESS && opened != 0;
}

int Bridge::ReadChipVersion(uint8_t* partNumber, uint8_t* version)
{
    return HidSmbus_GetPartNumber(handle_, partNumber, version) == HID_SMBUS_SUCCESS ? 0 : -1;
}

int Bridge::ReadReportLengths(uint16_t* input, uint16_t* output, uint16_t* feature, uint16_t* descriptorLength)
{
    return HidSmbus_GetReportLengths(handle_, input, output, feature, descriptorLength) == HID_SMBUS_SUCCESS ? 0 : -1;
}

int Bridge::Configure()
{
    if (!IsOpen())
        return 0;
    if (HidSmbus_SetSmbusConfig(handle_, kBitRate, kOwnAddress, kAutoReadRespond, kWriteTimeoutMs, kReadTimeoutMs,
                                kSclLowTimeout, kTransferRetries) != HID_SMBUS_SUCCESS)
        return -1;
    if (HidSmbus_SetTimeouts(handle_, kResponseTimeoutMs) != HID_SMBUS_SUCCESS)
        return -1;
    return 0;
}

// The library's response time-out set to what is left until `deadline`; false once nothing is left.
bool Bridge::WaitNoLongerThan(uint64_t deadline)
{
    const uint64_t now = NowMs();
    return now < deadline && HidSmbus_SetTimeouts(handle_, static_cast<uint32_t>(deadline - now)) == HID_SMBUS_SUCCESS;
}

int Bridge::ReadBefore(uint64_t deadline, uint8_t* destination, uint8_t address, uint8_t count, uint8_t reg,
                       ReadObservation& seen)
{
    const uint64_t startUs = NowUs();
    const uint8_t target[1] = {reg};
    if (HidSmbus_AddressReadRequest(handle_, address, count, 1, target) != HID_SMBUS_SUCCESS)
        return -1;
    // The chip answers a status request at once, from where the transfer stands: ask until the
    // transfer is off the bus. A read still running at the deadline is given up, with no cancel.
    uint8_t s0 = HID_SMBUS_S0_BUSY;
    for (int polls = 0; s0 == HID_SMBUS_S0_BUSY; ++polls) {
        uint8_t s1 = 0;
        uint16_t retries = 0, bytesRead = 0;
        if (polls == kMaxRoundTrips || !WaitNoLongerThan(deadline) ||
            HidSmbus_TransferStatusRequest(handle_) != HID_SMBUS_SUCCESS ||
            HidSmbus_GetTransferStatusResponse(handle_, &s0, &s1, &retries, &bytesRead) != HID_SMBUS_SUCCESS)
            return -1;
        if (s0 == HID_SMBUS_S0_BUSY)
            ++seen.busyStatusResponses;
    }
    seen.reachedNotBusy = true;
    seen.notBusyAfterUs = NowUs() - startUs;
    // A failed transfer has nothing to bring: its forced read is answered once, and the read then
    // fails at the deadline.
    const bool failed = s0 == HID_SMBUS_S0_ERROR;
    seen.transferFailed = failed;

    // `total` counts every byte the device sent; only the first `count` are stored. A forced read
    // brings what the chip holds at that moment, so a response that leaves bytes missing is followed
    // by another forced read for the rest.
    int total = 0;
    for (int responses = 0; responses < kMaxRoundTrips; ++responses) {
        if ((responses == 0 || !failed) &&
            HidSmbus_ForceReadResponse(handle_, static_cast<uint16_t>(count - total)) != HID_SMBUS_SUCCESS)
            return -1;
        uint8_t status = 0;
        uint8_t received = 0;
        uint8_t response[HID_SMBUS_READ_RESPONSE_SIZE];
        if (!WaitNoLongerThan(deadline) ||
            HidSmbus_GetReadResponse(handle_, &status, response, sizeof response, &received) != HID_SMBUS_SUCCESS)
            return -1;
        ++seen.readResponses;
        // total < count here: the loop returns as soon as it reaches count.
        std::memcpy(destination + total, response, static_cast<size_t>(std::min<int>(received, count - total)));
        total += received;
        seen.bytesReceived = total;
        if (total >= count)
            return total;
    }
    return -1;
}

int Bridge::ReadRegister(uint8_t* destination, uint8_t address, uint8_t count, uint8_t reg)
{
    ReadObservation unused;
    return ReadRegisterObserved(destination, address, count, reg, &unused);
}

int Bridge::ReadRegisterObserved(uint8_t* destination, uint8_t address, uint8_t count, uint8_t reg,
                                 ReadObservation* seen)
{
    *seen = ReadObservation{};
    if (!IsOpen())
        return -1;
    // One deadline for the whole read, from the request to the last byte.
    const int got = ReadBefore(NowMs() + kResponseTimeoutMs, destination, address, count, reg, *seen);
    HidSmbus_SetTimeouts(handle_, kResponseTimeoutMs);
    return got;
}

// Waits up to `waitMs` for one read response; false when none came. The response time-out is the
// run's again afterwards.
bool Bridge::ReadResponseCame(uint32_t waitMs, uint8_t* received)
{
    uint8_t status = 0;
    uint8_t response[HID_SMBUS_READ_RESPONSE_SIZE];
    const bool came =
        HidSmbus_SetTimeouts(handle_, waitMs) == HID_SMBUS_SUCCESS &&
        HidSmbus_GetReadResponse(handle_, &status, response, sizeof response, received) == HID_SMBUS_SUCCESS;
    HidSmbus_SetTimeouts(handle_, kResponseTimeoutMs);
    return came;
}

void Bridge::DropQueuedReadResponses()
{
    // Bounded, so that a device that keeps sending cannot hold us here.
    uint8_t received = 0;
    for (int i = 0; i < 16 && ReadResponseCame(1, &received); ++i) {}
}

AfterRead Bridge::WaitAfterRead(uint32_t waitMs)
{
    uint8_t received = 0;
    if (!ReadResponseCame(waitMs, &received))
        return AfterRead::Nothing;
    return received == 0 ? AfterRead::EmptyResponse : AfterRead::ResponseWithData;
}

int Bridge::WriteCommand(uint8_t address, const uint8_t* bytes, uint8_t length)
{
    if (!IsOpen())
        return -1;
    if (HidSmbus_WriteRequest(handle_, address, bytes, length) != HID_SMBUS_SUCCESS)
        return -1;
    WaitMs(kWaitAfterWriteMs);
    return 0;
}

int Bridge::ReadVariantLatch()
{
    uint8_t latch = 0;
    if (HidSmbus_ReadLatch(handle_, &latch) != HID_SMBUS_SUCCESS)
        return -1;
    return latch;
}

int Bridge::Close()
{
    return HidSmbus_Close(handle_) == HID_SMBUS_SUCCESS ? 0 : -1;
}
