#pragma once
// What an emulated unit is made of: its bridge, the faults it shows and the board behind it. Chosen
// by the test that builds it, or without recompiling through VORNIC_EMU_* variables.
#include "hidsmbus/cp2112_reports.h"

#include <cstdint>
#include <string>

enum class BoardMode { Running, Bootloader, Absent };

struct EmulatedUnitConfig {
    // The bridge and its USB side.
    int bridges = 1;                        // attached bridges with the CP2112's IDs; 0 = none
    bool firstBridgeWithoutSerial = false;  // the first listed bridge cannot report a serial number
    std::string serial;                     // the bridge's serial number; empty: EmulatedSerial(its index)
    bool withoutSerial = false;             // this bridge cannot report a serial number
    bool openRefused = false;               // the OS refuses to open the device
    bool accessDenied = false;              // ... because this user may not (a node without the udev rule's access)
    bool configRefused = false;             // the SMBus configuration feature report fails
    bool latchUnreadable = false;           // the GPIO feature report fails
    uint8_t latch = 0x00;
    uint8_t partNumber = cp2112::version::kCp2112;  // what the version report names
    // Faults of the read path.
    int readPieceSize = 61;               // most data bytes one read response carries
    bool readResponsesNeverCome = false;  // a forced read response is never sent
    int readBytesDelta = 0;               // the chip hands over this many bytes more (or fewer) than asked
    bool malformedReadCount = false;      // read responses claim more than 61 data bytes
    bool strayInReports = false;          // unknown and stale IN reports arrive before every answer
    int lateAnswersMs = 0;                // each IN report leaves the chip this long after it has it
    // The PC's side: a busy PC stops the program this long, once, as the chip's first transfer status
    // response reaches it (the in-process face moves the program's clock on; the test machine stops
    // the program).
    int hostStallMs = 0;
    int emptyReadResponses = 0;          // forced reads of each read answered without data
    bool trailingEmptyResponse = false;  // one more empty read response after the last data, as the chip does
    // Faults of the write path.
    int pullCableAtWrite = 0;  // from this data write on (1-based) every request fails; 0 = never
    int refuseCommand = -1;    // writes whose first byte is this are refused by the bridge
    // The board.
    BoardMode mode = BoardMode::Running;
    uint8_t versionMajor = 1;
    uint8_t versionMinor = 4;
    // The board's timing, on top of the bus time the chip's bit rate gives. Holding the clock low for
    // longer than the chip's SCL-low time-out (25 ms) makes the chip end the transfer as failed.
    int readStretchMs = 0;          // held before each read answer
    int readByteStretchMs = 0;      // held before each byte of a read answer (a board slow to deliver)
    int writeStretchMs = 0;         // held after the bytes of each write
    int bootloaderStartMs = 0;      // the bootloader answers this long after EnterBootloader
    bool keepsOldFirmware = false;  // a whole update does not take: after a power cycle it runs what it ran
    int comesBackInBootloader = 0;  // the first N power cycles after a whole update start its bootloader
    // The technician: switches the unit off and on this long after each ExitBootloader it gets, on the
    // clock of whoever asks the face next (the in-process face only); 0 = never.
    int powerCycleAfterExitMs = 0;
    // Keep the bus and host-report logs (a long real-time run measured for memory turns them off).
    bool recordTraffic = true;
};

// The configuration read from VORNIC_EMU_* environment variables (docs/dev/emulated-unit.md).
// Writes a line to standard error and returns false for a value it does not understand.
bool EmulatedUnitConfigFromEnvironment(EmulatedUnitConfig* config);

// Says on standard error that `variable` has a value not understood; returns false.
bool EmulatedUnitConfigComplaint(const char* variable, const std::string& value);

// The same from the four settings' values (null: not set).
bool EmulatedUnitConfigFromSettings(const char* board, const char* version, const char* latch, const char* faults,
                                    EmulatedUnitConfig* config);
