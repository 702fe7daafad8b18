#pragma once
// The one connection to the CP2112 bridge for the whole run. Nothing here prints; callers do.
// This is the only header that names the bridge library.
#include "hidsmbus/hid_smbus.h"

#include <cstdint>
#include <string>
#include <vector>

// The open bridge: null before OpenBridge, counted as closed (not cleared) after CloseBridge.
extern HidSmbusDevice BridgeHandle;

constexpr uint16_t kBridgeVendorId = 0x10C4;
constexpr uint16_t kBridgeProductId = 0x1A22;

// OpenBridge's result when another program holds the bridge: nothing was sent to it.
constexpr int kBridgeInUse = -2;
// OpenBridge's result when the device answers as another part than the CP2112: we refused it.
constexpr int kBridgeWrongPart = -3;

// Opens the first bridge whose serial number can be read. 0, kBridgeInUse, kBridgeWrongPart, or -1
// (the system refused it, or there is none).
int OpenBridge();

// One attached bridge as the system lists it; nothing is sent to it.
struct BridgeListing {
    bool hasSerial = false;  // false: the serial number cannot be read (OpenBridge passes it over)
    std::string serial;
    std::string manufacturer;
    std::string product;
    std::string path;
};

// Every attached bridge, in the order OpenBridge considers them.
std::vector<BridgeListing> ListBridges();

// The index in that order of the bridge OpenBridge opens, or -1 when there is none.
int UpdaterBridgeIndex();

// Opens the bridge at `index`, taking the same claim as OpenBridge. Results as OpenBridge's.
int OpenBridgeAt(uint32_t index);

// After a failed OpenBridgeAt: whether this user may not open that bridge.
bool BridgeAccessDenied(uint32_t index);

// The chip's part number and device version from its version report. 0 or -1.
int ReadBridgeVersion(uint8_t* partNumber, uint8_t* version);

// The report lengths the platform gives for the open bridge (report ID included) and the size of the
// report descriptor they come from (0 where the platform does not show it). 0, or -1 when the
// platform does not tell.
int ReadReportLengths(uint16_t* input, uint16_t* output, uint16_t* feature, uint16_t* descriptorLength);

// Applies the SMBus settings. 0 or -1; 0 also when the bridge is not open (nothing to configure).
int ConfigureBridge();

// Reads `count` bytes from register `reg` of the device at `address` into `destination`.
// Returns the number of bytes the device sent, or -1. Never stores more than `count` bytes.
int ReadRegister(uint8_t* destination, uint8_t address, uint8_t count, uint8_t reg);

// What one register read saw of the chip: the figures vornic-info reports for a real bench.
struct ReadObservation {
    bool reachedNotBusy = false;  // a status response said the transfer was off the bus
    bool transferFailed = false;  // and that it failed (not merely idle or complete)
    uint64_t notBusyAfterUs = 0;  // from before the request to that response
    int busyStatusResponses = 0;  // status responses that still said busy
    int readResponses = 0;        // read responses the forced reads brought
    int bytesReceived = 0;
};

// ReadRegister, telling what it saw on the way.
int ReadRegisterObserved(uint8_t* destination, uint8_t address, uint8_t count, uint8_t reg, ReadObservation* seen);

// Takes in the read responses still queued from an earlier read (the chip's trailing empty one), so
// that the next read is timed from a quiet bridge. Sends nothing.
void DropQueuedReadResponses();

// What came after a read's last data within a wait: the chip is known to send one more read response
// with no data.
enum class AfterRead { Nothing, EmptyResponse, ResponseWithData };

// Waits up to `waitMs` for one more read response of the open bridge. Sends nothing.
AfterRead WaitAfterRead(uint32_t waitMs);

// How long WriteCommand waits after each write.
constexpr uint32_t kWaitAfterWriteMs = 5;

// Writes `length` bytes to the device at `address`, then waits kWaitAfterWriteMs. 0 or -1.
int WriteCommand(uint8_t address, const uint8_t* bytes, uint8_t length);

// The bridge's GPIO latch, 0 to 255, or -1 when it cannot be read.
int ReadVariantLatch();

// Closes the bridge; harmless when it is closed or never opened. 0 or -1.
int CloseBridge();
