#pragma once
// The emulated unit's USB face (vornic-usb-bridge): what its command line, its endpoint threads and
// its log share. One unit, served through FunctionFS; usb_bridge_main.cpp says how it is run.
#include "emulator/emulated_unit.h"
#include "emulator/usb_face/usb_gadget.h"

#include <linux/usb/ch9.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What the log keeps (usb_face_log.cpp), under the face's lock.
struct FaceLog {
    uint64_t startUs = 0;
    std::vector<std::string> writes;
    std::vector<std::string> trace;
    int busyRequests = 0;
};

// The face: the one unit it serves as one USB device, and the device's life. The models are
// single-threaded: one lock for every call into them, and for the log.
struct UsbFace {
    EmulatedUnit unit;
    std::mutex model;
    std::condition_variable inQueued;  // the chip queued an IN report
    GadgetSettings gadget;
    bool unplugged = false;        // the device is off the bus (a pulled cable, or during a power cycle)
    std::string signalEnterFile;   // made once the board has received EnterBootloader
    std::string signalStatusFile;  // made once the chip has received its first transfer status request
    std::string stopAtStatus;      // the programs of this name are stopped (SIGSTOP) at that request
    FaceLog log;
    volatile sig_atomic_t stop = 0;        // SIGTERM, SIGINT
    volatile sig_atomic_t powerCycle = 0;  // SIGHUP: switch the unit off and on
};

extern UsbFace g_face;

// The endpoints (usb_endpoints.cpp). Interrupt OUT: each packet is one 64-byte report. Interrupt IN:
// whatever the chip queued, one report per poll of the host. Each sets *finished as it returns.
void ServeOut(int endpoint, std::atomic<bool>* finished);
void ServeIn(int endpoint, std::atomic<bool>* finished);
// ep0's control requests (descriptors, feature and output reports) until the face stops, and the
// power cycles asked for meanwhile.
void ServeControl(int ep0);

// The log (usb_face_log.cpp), kept under the face's lock. Starts the clock its times count from.
void StartFaceLog();
// One line of the trace: the time since start in microseconds, what, and the report's first bytes.
void Trace(const char* what, const uint8_t* report, size_t length);
// A data write as it reached the face, at `arrivedUs`.
void LogDataWrite(const uint8_t* report, size_t length, uint64_t arrivedUs);
// A read or write request that a busy chip held more than a frame.
void CountBusyRequest();
// Writes the data writes, the busy requests and the trace to `file`.
void WriteFaceLog(const std::string& file);
