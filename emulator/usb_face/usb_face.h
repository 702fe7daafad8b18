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

// The one unit this face serves. The models are single-threaded: one lock for every call into
// them, and for the log.
extern EmulatedUnit g_unit;
extern std::mutex g_model;
extern std::condition_variable g_inQueued;  // the chip queued an IN report
extern volatile sig_atomic_t g_stop;
extern GadgetSettings g_gadget;
extern bool g_unplugged;
extern std::string g_signalEnterFile;  // made once the board has received EnterBootloader

// The endpoints (usb_endpoints.cpp). Interrupt OUT: each packet is one 64-byte report. Interrupt IN:
// whatever the chip queued, one report per poll of the host. Each sets *finished as it returns.
void ServeOut(int endpoint, std::atomic<bool>* finished);
void ServeIn(int endpoint, std::atomic<bool>* finished);
// ep0's control requests (descriptors, feature and output reports) until g_stop.
void ServeControl(int ep0);

// The log (usb_face_log.cpp), kept under g_model. Starts the clock its times count from.
void StartFaceLog();
// One line of the trace: the time since start in microseconds, what, and the report's first bytes.
void Trace(const char* what, const uint8_t* report, size_t length);
// A data write as it reached the face, at `arrivedUs`.
void LogDataWrite(const uint8_t* report, size_t length, uint64_t arrivedUs);
// A read or write request that a busy chip held more than a frame.
void CountBusyRequest();
// Writes the data writes, the busy requests and the trace to `file`.
void WriteFaceLog(const std::string& file);
