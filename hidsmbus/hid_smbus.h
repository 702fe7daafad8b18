#pragma once
// The bridge library's functions, implemented by this project over the CP2112's HID reports.
// Every function returns a status: 0 for success, one of the codes below otherwise. Each handle may
// be used by one thread at a time; different handles, from different threads at once.
#include "hidsmbus/cp2112_reports.h"

#include <cstdint>
#include <string>
#include <vector>

typedef void* HidSmbusDevice;
typedef int HidSmbusStatus;

enum : HidSmbusStatus {
    HID_SMBUS_SUCCESS = 0x00,
    HID_SMBUS_DEVICE_NOT_FOUND = 0x01,
    HID_SMBUS_INVALID_HANDLE = 0x02,
    HID_SMBUS_INVALID_DEVICE_OBJECT = 0x03,
    HID_SMBUS_INVALID_PARAMETER = 0x04,
    HID_SMBUS_INVALID_REQUEST_LENGTH = 0x05,
    HID_SMBUS_DEVICE_ALREADY_OPENED = 0x06,  // another program holds the bridge
    HID_SMBUS_READ_ERROR = 0x10,
    HID_SMBUS_WRITE_ERROR = 0x11,
    HID_SMBUS_READ_TIMED_OUT = 0x12,
    HID_SMBUS_WRITE_TIMED_OUT = 0x13,
    HID_SMBUS_DEVICE_IO_FAILED = 0x14,
    HID_SMBUS_DEVICE_ACCESS_ERROR = 0x15,
    HID_SMBUS_DEVICE_NOT_SUPPORTED = 0x16,
    HID_SMBUS_UNKNOWN_ERROR = 0xFF,
};

// Options of HidSmbus_GetString.
enum : uint32_t {
    HID_SMBUS_GET_VID_STR = 1,
    HID_SMBUS_GET_PID_STR = 2,
    HID_SMBUS_GET_PATH_STR = 3,
    HID_SMBUS_GET_SERIAL_STR = 4,
    HID_SMBUS_GET_MANUFACTURER_STR = 5,
    HID_SMBUS_GET_PRODUCT_STR = 6,
};

// The transfer status S0, as GetTransferStatusResponse and GetReadResponse give it: the chip's own
// values (cp2112_reports.h), under the library's names.
enum : uint8_t {
    HID_SMBUS_S0_IDLE = cp2112::kS0Idle,
    HID_SMBUS_S0_BUSY = cp2112::kS0Busy,
    HID_SMBUS_S0_COMPLETE = cp2112::kS0Complete,
    HID_SMBUS_S0_ERROR = cp2112::kS0Failed,
};

// S1 after a transfer that failed: why it ended (the chip's values).
enum : uint8_t {
    HID_SMBUS_S1_ERROR_TIMEOUT = cp2112::kS1EndTimeout,  // the address was not acknowledged
    HID_SMBUS_S1_ERROR_BUS_NOT_FREE = cp2112::kS1EndBusNotFree,
    HID_SMBUS_S1_ERROR_ARBITRATION_LOST = cp2112::kS1EndArbitrationLost,
    HID_SMBUS_S1_ERROR_READ_INCOMPLETE = cp2112::kS1EndReadIncomplete,
    HID_SMBUS_S1_ERROR_WRITE_INCOMPLETE = cp2112::kS1EndWriteIncomplete,
};

constexpr uint32_t HID_SMBUS_STRING_LENGTH = 260;  // characters, terminator included
// Data bytes one read response can carry.
constexpr uint8_t HID_SMBUS_READ_RESPONSE_SIZE = cp2112::read_response::kMaxData;

// One attached device as a listing of the system's devices shows it; nothing is sent to it.
struct HidSmbusListing {
    std::string path;  // what HidSmbus_OpenPath takes
    bool hasSerial = false;
    std::string serial;
    std::string manufacturer;
    std::string product;
    // The USB port the device hangs on, the same each time that port is used: the port's name on
    // Linux ("1-1.2"), the location path of the USB device on Windows. Where the system names no
    // port, the device path, and slotIsPath says so.
    std::string slot;
    bool slotIsPath = false;
};

// Every attached device with this vendor and product ID, from one listing of the system's devices,
// in the order the index of the calls below counts them.
HidSmbusStatus HidSmbus_ListDevices(uint16_t vid, uint16_t pid, std::vector<HidSmbusListing>* devices);
// Opens the listed device at `path`, as HidSmbus_Open opens the index-th: a run that lists once and
// opens what it listed cannot open a device plugged in between.
HidSmbusStatus HidSmbus_OpenPath(HidSmbusDevice* device, const std::string& path);
// Whether this user may not open the listed device at `path` (1 in *denied). Sends nothing.
HidSmbusStatus HidSmbus_AccessDeniedPath(const std::string& path, int32_t* denied);

// The calls by index: each lists the system's devices again.
HidSmbusStatus HidSmbus_GetNumDevices(uint32_t* count, uint16_t vid, uint16_t pid);
HidSmbusStatus HidSmbus_GetString(uint32_t index, uint16_t vid, uint16_t pid, char* text, uint32_t option);
HidSmbusStatus HidSmbus_Open(HidSmbusDevice* device, uint32_t index, uint16_t vid, uint16_t pid);
HidSmbusStatus HidSmbus_Close(HidSmbusDevice device);
// Whether this user may not open the device at `index` (1 in *denied: the OS's permissions keep it
// out). Sends nothing to the device.
HidSmbusStatus HidSmbus_AccessDenied(uint32_t index, uint16_t vid, uint16_t pid, int32_t* denied);
HidSmbusStatus HidSmbus_IsOpened(HidSmbusDevice device, int32_t* opened);

// The chip's version report: its part number (0x0C for the CP2112) and device version.
HidSmbusStatus HidSmbus_GetPartNumber(HidSmbusDevice device, uint8_t* partNumber, uint8_t* version);
// The input, output and feature report lengths (report ID included) the platform gives, and the size
// of the report descriptor they were computed from (0 where the platform does not show it).
// HID_SMBUS_DEVICE_NOT_SUPPORTED when the platform does not tell.
HidSmbusStatus HidSmbus_GetReportLengths(HidSmbusDevice device, uint16_t* input, uint16_t* output, uint16_t* feature,
                                         uint16_t* descriptorLength);

HidSmbusStatus HidSmbus_SetSmbusConfig(HidSmbusDevice device, uint32_t bitRate, uint8_t ownAddress,
                                       int32_t autoReadRespond, uint16_t writeTimeoutMs, uint16_t readTimeoutMs,
                                       int32_t sclLowTimeout, uint16_t transferRetries);
HidSmbusStatus HidSmbus_SetTimeouts(HidSmbusDevice device, uint32_t responseTimeoutMs);

HidSmbusStatus HidSmbus_AddressReadRequest(HidSmbusDevice device, uint8_t address, uint16_t bytesToRead,
                                           uint8_t registerLength, const uint8_t* registerBytes);
HidSmbusStatus HidSmbus_TransferStatusRequest(HidSmbusDevice device);
HidSmbusStatus HidSmbus_GetTransferStatusResponse(HidSmbusDevice device, uint8_t* status, uint8_t* detailedStatus,
                                                  uint16_t* retries, uint16_t* bytesRead);
HidSmbusStatus HidSmbus_ForceReadResponse(HidSmbusDevice device, uint16_t bytesWanted);
HidSmbusStatus HidSmbus_GetReadResponse(HidSmbusDevice device, uint8_t* status, uint8_t* buffer, uint8_t bufferSize,
                                        uint8_t* bytesRead);
HidSmbusStatus HidSmbus_WriteRequest(HidSmbusDevice device, uint8_t address, const uint8_t* bytes, uint8_t count);
HidSmbusStatus HidSmbus_ReadLatch(HidSmbusDevice device, uint8_t* latch);
