#pragma once
// An emulated unit: a CP2112 bridge and the VORNIC board on its SMBus, answering the hidapi calls
// the bridge library makes. Linked in place of hidapi for the tests and the demo.
#include "hidsmbus/cp2112_reports.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class BoardMode { Running, Bootloader, Absent };

struct EmulatedUnitConfig {
    // The bridge and its USB side.
    int bridges = 1;                         // attached bridges with the CP2112's IDs; 0 = none
    bool firstBridgeWithoutSerial = false;   // the first listed bridge cannot report a serial number
    bool openRefused = false;                // the OS refuses to open the device
    bool accessDenied = false;               // ... because this user may not (a node without the udev rule's access)
    bool configRefused = false;              // the SMBus configuration feature report fails
    bool latchUnreadable = false;            // the GPIO feature report fails
    uint8_t latch = 0x00;
    uint8_t partNumber = cp2112::version::kCp2112;  // what the version report names
    // Faults of the read path.
    int readPieceSize = 61;                  // most data bytes one read response carries
    bool readResponsesNeverCome = false;     // a forced read response is never sent
    int readBytesDelta = 0;                  // the chip hands over this many bytes more (or fewer) than asked
    bool malformedReadCount = false;         // read responses claim more than 61 data bytes
    bool strayInReports = false;             // unknown and stale IN reports arrive before every answer
    int emptyReadResponses = 0;              // forced reads of each read answered without data
    bool trailingEmptyResponse = false;      // one more empty read response after the last data, as the chip does
    // Faults of the write path.
    int pullCableAtWrite = 0;                // from this data write on (1-based) every request fails; 0 = never
    int refuseCommand = -1;                  // writes whose first byte is this are refused by the bridge
    // The board.
    BoardMode mode = BoardMode::Running;
    uint8_t versionMajor = 1;
    uint8_t versionMinor = 4;
    // The board's timing, on top of the bus time the chip's bit rate gives. Holding the clock low for
    // longer than the chip's SCL-low time-out (25 ms) makes the chip end the transfer as failed.
    int readStretchMs = 0;                   // held before each read answer
    int readByteStretchMs = 0;               // held before each byte of a read answer (a board slow to deliver)
    int writeStretchMs = 0;                  // held after the bytes of each write
    int bootloaderStartMs = 0;               // the bootloader answers this long after EnterBootloader
    // Keep the bus and host-report logs (a long real-time run measured for memory turns them off).
    bool recordTraffic = true;
};

// One SMBus transaction as the board saw it.
struct BusEvent {
    uint64_t timeMs = 0;
    uint64_t timeUs = 0;
    bool isWrite = false;
    uint8_t address = 0;
    std::vector<uint8_t> bytes;  // a write's bytes; for a read, the register number
    bool acknowledged = false;
};

constexpr size_t kFlashSize = 255 * 512;

// The bridge's USB strings, as every face of the emulated unit shows them.
constexpr const char* kEmulatedManufacturer = "Emulated";
constexpr const char* kEmulatedProduct = "CP2112 HID USB-to-SMBus Bridge";

struct EmulatedBoardState {
    BoardMode mode = BoardMode::Running;
    std::vector<uint8_t> flash;         // the bootloader's flash, kFlashSize bytes, 0x00 until written
    std::vector<BusEvent> bus;          // every transaction, in order
    int exitBootloaderCount = 0;
};

// Starts a fresh unit (nothing open, nothing queued, empty logs) built from `config`.
void EmulatedUnitReset(const EmulatedUnitConfig& config);

// Starts several units, each a bridge of its own with its own board, listed in this order with the
// serial numbers EmulatedSerial(0), (1), ... (`bridges` and `firstBridgeWithoutSerial` of these
// configurations are not used).
void EmulatedUnitsReset(const std::vector<EmulatedUnitConfig>& units);

// The serial number the in-process face lists for bridge `index`: 8 hex digits, as a genuine chip
// gives and as the test machine's USB faces are told to give ("0000E100", "0000E101", ...).
std::string EmulatedSerial(int index);

// The configuration read from VORNIC_EMU_* environment variables (see the README).
// Writes a line to standard error and returns false for a value it does not understand.
bool EmulatedUnitConfigFromEnvironment(EmulatedUnitConfig* config);

// The same from the four settings' values (null: not set).
bool EmulatedUnitConfigFromSettings(const char* board, const char* version, const char* latch, const char* faults,
                                    EmulatedUnitConfig* config);

// The board of unit 0 (of the only unit, unless EmulatedUnitsReset made more), and of unit `unit`.
const EmulatedBoardState& EmulatedBoard();
const EmulatedBoardState& EmulatedBoardOf(int unit);

// What the host sent the chip, byte for byte.
struct HostReport {
    enum Kind { Out, FeatureSet, FeatureGet } kind = Out;
    std::vector<uint8_t> bytes;  // as passed in, length included
};
const std::vector<HostReport>& EmulatedHostReports();  // unit 0's
const std::vector<HostReport>& EmulatedHostReportsOf(int unit);

// Puts a raw IN report in the queue, ahead of anything the chip sends later.
void EmulatedUnitQueueInReport(const std::vector<uint8_t>& report);

// Called with every bus write as the board sees it (a test uses it to change the world mid-run).
void EmulatedUnitOnBusWrite(std::function<void(const BusEvent&)> hook);

// Read and write requests (0x10, 0x11, 0x14) that arrived while a chip was still busy with the
// transfer before; the chip held each until the bus was free. Over every unit.
int EmulatedRequestsMetBusyChip();

// The device path the in-process face lists for bridge `index`: a real file, so that the bridge lock
// (hidsmbus/bridge_lock.h) can be taken on it, by the tool or by a test playing another program.
std::string EmulatedBridgePath(int index);

// Index of the bridge that was opened last, -1 if none; and whether a device is open now.
int EmulatedOpenedBridge();
bool EmulatedBridgeIsOpen();
