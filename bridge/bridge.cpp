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

Cause CauseOf(HidSmbusStatus status)
{
    switch (status) {
    case HID_SMBUS_SUCCESS:
        return Cause::None;
    case HID_SMBUS_INVALID_HANDLE:
    case HID_SMBUS_INVALID_DEVICE_OBJECT:
        return Cause::Closed;
    case HID_SMBUS_DEVICE_NOT_FOUND:
        return Cause::NoBridge;
    case HID_SMBUS_DEVICE_ALREADY_OPENED:
        return Cause::InUse;
    case HID_SMBUS_DEVICE_NOT_SUPPORTED:
        return Cause::WrongPart;
    case HID_SMBUS_READ_TIMED_OUT:
    case HID_SMBUS_WRITE_TIMED_OUT:
        return Cause::TimedOut;
    default:
        return Cause::IoError;
    }
}

}  // namespace

std::vector<BridgeListing> ListBridges()
{
    std::vector<BridgeListing> bridges;
    if (HidSmbus_ListDevices(kBridgeVendorId, kBridgeProductId, &bridges) != HID_SMBUS_SUCCESS)
        bridges.clear();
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

int Bridge::Result(Cause cause)
{
    cause_ = cause;
    return cause == Cause::None ? 0 : -1;
}

int Bridge::Result(HidSmbusStatus status)
{
    return Result(CauseOf(status));
}

int Bridge::Open(const BridgeListing& bridge)
{
    Close();
    const HidSmbusStatus opened = HidSmbus_OpenPath(&handle_, bridge.path);
    Result(opened);
    if (opened == HID_SMBUS_DEVICE_ACCESS_ERROR && BridgeAccessDenied(bridge))
        cause_ = Cause::NoPermission;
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
    return Result(HidSmbus_GetPartNumber(handle_, partNumber, version));
}

int Bridge::ReadReportLengths(uint16_t* input, uint16_t* output, uint16_t* feature, uint16_t* descriptorLength)
{
    return Result(HidSmbus_GetReportLengths(handle_, input, output, feature, descriptorLength));
}

int Bridge::Configure()
{
    if (!IsOpen())
        return Result(Cause::None);
    const HidSmbusStatus configured =
        HidSmbus_SetSmbusConfig(handle_, kBitRate, kOwnAddress, kAutoReadRespond, kWriteTimeoutMs, kReadTimeoutMs,
                                kSclLowTimeout, kTransferRetries);
    if (configured != HID_SMBUS_SUCCESS)
        return Result(configured);
    return Result(HidSmbus_SetTimeouts(handle_, kResponseTimeoutMs));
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
    const HidSmbusStatus requested = HidSmbus_AddressReadRequest(handle_, address, count, 1, target);
    if (requested != HID_SMBUS_SUCCESS)
        return Result(requested);
    // The chip answers a status request at once, from where the transfer stands: ask until the
    // transfer is off the bus. A read still running at the deadline is given up, with no cancel.
    uint8_t s0 = HID_SMBUS_S0_BUSY;
    uint8_t s1 = 0;
    for (int polls = 0; s0 == HID_SMBUS_S0_BUSY; ++polls) {
        uint16_t retries = 0, bytesRead = 0;
        if (polls == kMaxRoundTrips || !WaitNoLongerThan(deadline))
            return Result(Cause::TimedOut);
        HidSmbusStatus status = HidSmbus_TransferStatusRequest(handle_);
        if (status == HID_SMBUS_SUCCESS)
            status = HidSmbus_GetTransferStatusResponse(handle_, &s0, &s1, &retries, &bytesRead);
        if (status != HID_SMBUS_SUCCESS)
            return Result(status);
        if (s0 == HID_SMBUS_S0_BUSY)
            ++seen.busyStatusResponses;
    }
    seen.reachedNotBusy = true;
    seen.notBusyAfterUs = NowUs() - startUs;
    // A failed transfer has nothing to bring: its forced read is answered once, and the read then
    // fails at the deadline.
    const bool failed = s0 == HID_SMBUS_S0_ERROR;
    seen.transferFailed = failed;
    // What the read fails with when nothing comes: the transfer's own end, where it failed.
    const Cause noData = !failed                            ? Cause::TimedOut
                         : s1 == HID_SMBUS_S1_ERROR_TIMEOUT ? Cause::NotAcknowledged
                                                            : Cause::TransferFailed;

    // `total` counts every byte the device sent; only the first `count` are stored. A forced read
    // brings what the chip holds at that moment, so a response that leaves bytes missing is followed
    // by another forced read for the rest.
    int total = 0;
    for (int responses = 0; responses < kMaxRoundTrips; ++responses) {
        if (responses == 0 || !failed) {
            const HidSmbusStatus forced = HidSmbus_ForceReadResponse(handle_, static_cast<uint16_t>(count - total));
            if (forced != HID_SMBUS_SUCCESS)
                return Result(forced);
        }
        uint8_t status = 0;
        uint8_t received = 0;
        uint8_t response[HID_SMBUS_READ_RESPONSE_SIZE];
        if (!WaitNoLongerThan(deadline))
            return Result(noData);
        const HidSmbusStatus got = HidSmbus_GetReadResponse(handle_, &status, response, sizeof response, &received);
        if (got != HID_SMBUS_SUCCESS)
            return Result(got == HID_SMBUS_READ_TIMED_OUT ? noData : CauseOf(got));
        ++seen.readResponses;
        // total < count here: the loop returns as soon as it reaches count.
        std::memcpy(destination + total, response, static_cast<size_t>(std::min<int>(received, count - total)));
        total += received;
        seen.bytesReceived = total;
        if (total >= count) {
            Result(Cause::None);
            return total;
        }
    }
    return Result(Cause::TimedOut);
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
        return Result(Cause::Closed);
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
        return Result(Cause::Closed);
    const HidSmbusStatus written = HidSmbus_WriteRequest(handle_, address, bytes, length);
    if (written != HID_SMBUS_SUCCESS)
        return Result(written);
    WaitMs(kWaitAfterWriteMs);
    return Result(Cause::None);
}

int Bridge::ReadVariantLatch()
{
    uint8_t latch = 0;
    const HidSmbusStatus read = HidSmbus_ReadLatch(handle_, &latch);
    if (read != HID_SMBUS_SUCCESS)
        return Result(read);
    Result(Cause::None);
    return latch;
}

int Bridge::Close()
{
    return HidSmbus_Close(handle_) == HID_SMBUS_SUCCESS ? 0 : -1;
}
