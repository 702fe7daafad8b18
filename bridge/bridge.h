#pragma once
// The connection to a CP2112 bridge: the attached ones listed, one opened and used. Nothing here
// prints; callers do.
// This is the only header that names the bridge library.
#include "bridge/cause.h"
#include "hidsmbus/hid_smbus.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t kBridgeVendorId = 0x10C4;
constexpr uint16_t kBridgeProductId = 0x1A22;

// Bridge::Open's result when another program holds the bridge: nothing was sent to it.
constexpr int kBridgeInUse = -2;
// Bridge::Open's result when the device answers as another part than the CP2112: we refused it.
constexpr int kBridgeWrongPart = -3;

// One attached bridge as the system lists it (its path, serial, strings and slot); nothing is sent
// to it. A bridge without a serial number is one the updater passes over.
using BridgeListing = HidSmbusListing;

// Every attached bridge, from one listing of the system's devices.
std::vector<BridgeListing> ListBridges();

// The index in `bridges` of the one the updater takes: the first whose serial number reads; -1 when
// there is none.
int UpdaterBridgeIndex(const std::vector<BridgeListing>& bridges);

// Whether this user may not open that bridge (asked after a failed Open).
bool BridgeAccessDenied(const BridgeListing& bridge);

// What one register read saw of the chip: the figures vornic-info reports for a real bench.
struct ReadObservation {
    bool reachedNotBusy = false;  // a status response said the transfer was off the bus
    bool transferFailed = false;  // and that it failed (not merely idle or complete)
    uint64_t notBusyAfterUs = 0;  // from before the request to that response
    int busyStatusResponses = 0;  // status responses that still said busy
    int readResponses = 0;        // read responses the forced reads brought
    int bytesReceived = 0;
};

// What came after a read's last data within a wait: the chip is known to send one more read response
// with no data.
enum class AfterRead { Nothing, EmptyResponse, ResponseWithData };

// How long WriteCommand waits after each write.
constexpr uint32_t kWaitAfterWriteMs = 5;

// One bridge: the open device and everything done through it. It closes the device when it goes
// away. After Close it still holds the handle, which the bridge library then refuses: every call
// fails at once, sending nothing. One thread at a time may use a Bridge; several Bridges may be used
// from several threads at once.
class Bridge {
public:
    Bridge() = default;
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;
    Bridge(Bridge&& other) noexcept;
    Bridge& operator=(Bridge&& other) noexcept;

    // Opens the listed bridge by its path, taking the claim on it (hidsmbus/bridge_lock.h). 0,
    // kBridgeInUse, kBridgeWrongPart, or -1 (the system refused it, or it is gone). A Bridge that
    // holds an open device closes it first.
    int Open(const BridgeListing& bridge);

    // Whether the bridge library says the device is open.
    bool IsOpen() const;

    // Why the last call that failed failed; Cause::None after a call that succeeded.
    Cause LastCause() const { return cause_; }

    // The bridge library's handle, for a caller that must go below these calls (a test).
    HidSmbusDevice LibraryHandle() const { return handle_; }

    // The chip's part number and device version from its version report. 0 or -1.
    int ReadChipVersion(uint8_t* partNumber, uint8_t* version);

    // The report lengths the platform gives for the open bridge (report ID included) and the size
    // of the report descriptor they come from (0 where the platform does not show it). 0, or -1
    // when the platform does not tell.
    int ReadReportLengths(uint16_t* input, uint16_t* output, uint16_t* feature, uint16_t* descriptorLength);

    // Applies the SMBus settings. 0 or -1; 0 also when the bridge is not open (nothing to configure).
    int Configure();

    // Reads `count` bytes from register `reg` of the device at `address` into `destination`.
    // Returns the number of bytes the device sent, or -1. Never stores more than `count` bytes.
    int ReadRegister(uint8_t* destination, uint8_t address, uint8_t count, uint8_t reg);

    // ReadRegister, telling what it saw on the way.
    int ReadRegisterObserved(uint8_t* destination, uint8_t address, uint8_t count, uint8_t reg, ReadObservation* seen);

    // Takes in the read responses still queued from an earlier read (the chip's trailing empty one),
    // so that the next read is timed from a quiet bridge. Sends nothing.
    void DropQueuedReadResponses();

    // Waits up to `waitMs` for one more read response. Sends nothing.
    AfterRead WaitAfterRead(uint32_t waitMs);

    // Writes `length` bytes to the device at `address`, then waits kWaitAfterWriteMs. 0 or -1.
    int WriteCommand(uint8_t address, const uint8_t* bytes, uint8_t length);

    // The bridge's GPIO latch, 0 to 255, or -1 when it cannot be read.
    int ReadVariantLatch();

    // Closes the device; harmless when it is closed or was never opened. 0, or -1 when there was
    // nothing open to close.
    int Close();

private:
    int ReadBefore(uint64_t deadline, uint8_t* destination, uint8_t address, uint8_t count, uint8_t reg,
                   ReadObservation& seen);
    bool WaitNoLongerThan(uint64_t deadline);
    bool ReadResponseCame(uint32_t waitMs, uint8_t* received);
    // Keeps `cause` as the last call's; returns -1 for a failure and 0 for Cause::None.
    int Result(Cause cause);
    int Result(HidSmbusStatus status);

    HidSmbusDevice handle_ = nullptr;
    Cause cause_ = Cause::None;
};
