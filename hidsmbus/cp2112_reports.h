#pragma once
// The CP2112's HID reports, described once: the bridge library builds and reads them through these
// names, and so does the emulated chip. The tests keep their literal bytes, as a check of both.
//
// Where the numbers come from: the chip's public interface documents as the protocol note restates
// them (its sections 1 and 2), read beside the Linux kernel's hid-cp2112 driver, which drives the
// same reports. Offsets count the report ID as byte 0; multi-byte fields are big-endian.
#include <cstddef>
#include <cstdint>

namespace cp2112 {

// Interrupt reports are 64 bytes, ID included, in both directions; an OUT report is always sent at
// that length, zero-padded (Windows insists on it, the chip ignores the padding).
constexpr size_t kReportSize = 64;

// Report IDs of the reports the tool or the model uses.
enum : uint8_t {
    kGetGpioValues = 0x03,           // feature GET
    kGetVersionInfo = 0x05,          // feature GET
    kSmbusConfig = 0x06,             // feature SET and GET
    kDataRead = 0x10,                // interrupt OUT (only the model looks at it: it is held like a read)
    kAddressRead = 0x11,             // interrupt OUT
    kForceReadResponse = 0x12,       // interrupt OUT
    kReadResponse = 0x13,            // interrupt IN
    kDataWrite = 0x14,               // interrupt OUT
    kTransferStatusRequest = 0x15,   // interrupt OUT
    kTransferStatusResponse = 0x16,  // interrupt IN
    kCancelTransfer = 0x17,          // interrupt OUT
};

// 0x03 Get GPIO values: the latch, bit n = GPIO n, and a byte the tool does not use.
namespace gpio {
constexpr size_t kLatch = 1;
constexpr size_t kSize = 3;
}  // namespace gpio

// 0x05 Get version information. Shipping parts give part 0x0C and device version 0x02 or 0x03.
namespace version {
constexpr size_t kPartNumber = 1;
constexpr size_t kDeviceVersion = 2;
constexpr size_t kSize = 3;
constexpr uint8_t kCp2112 = 0x0C;
constexpr uint8_t kShippingDeviceVersion = 0x02;
}  // namespace version

// 0x06 SMBus configuration, 14 bytes.
namespace config {
constexpr size_t kBitRate = 1;           // 4 bytes, Hz, big-endian
constexpr size_t kOwnAddress = 5;        // the bridge's own 8-bit address, even
constexpr size_t kAutoReadRespond = 6;   // 0/1
constexpr size_t kWriteTimeoutMs = 7;    // 2 bytes, 0..1000 ms
constexpr size_t kReadTimeoutMs = 9;     // 2 bytes, 0..1000 ms
constexpr size_t kSclLowTimeout = 11;    // 0/1: give up a transfer whose clock is held low 25 ms
constexpr size_t kTransferRetries = 12;  // 2 bytes, 0..1000
constexpr size_t kSize = 14;
constexpr uint16_t kMaxTimeoutMs = 1000;
constexpr uint16_t kMaxRetries = 1000;
}  // namespace config

// 0x11 Address read: write a register number, then read. The count is what the master clocks in.
namespace address_read {
constexpr size_t kAddress = 1;      // 8-bit form, bit 0 clear
constexpr size_t kBytesToRead = 2;  // 2 bytes
constexpr size_t kRegisterLength = 4;
constexpr size_t kRegister = 5;  // up to 16 register bytes
constexpr size_t kMaxRegisterLength = 16;
}  // namespace address_read

// Bytes one read transfer may ask for (address read and forced read alike).
constexpr uint16_t kMaxReadLength = 512;

// 0x12 Force read response: hand over what the chip holds, at most this many bytes.
namespace force_read {
constexpr size_t kBytesWanted = 1;  // 2 bytes, 1..512
}

// 0x13 Read response: one report carries at most 61 data bytes (64, less the ID, status and count).
namespace read_response {
constexpr size_t kStatus = 1;  // S0 below
constexpr size_t kCount = 2;   // valid data bytes, 0..61; above 61 the report is malformed
constexpr size_t kData = 3;
constexpr size_t kMaxData = kReportSize - kData;
}  // namespace read_response

// 0x14 Data write: a count of 1..61, the same room as a read response's data.
namespace data_write {
constexpr size_t kAddress = 1;  // 8-bit form, bit 0 clear
constexpr size_t kCount = 2;
constexpr size_t kData = 3;
constexpr size_t kMaxData = kReportSize - kData;
}  // namespace data_write

// 0x15 Transfer status request and 0x17 Cancel transfer carry a single 0x01.
constexpr size_t kRequestFlag = 1;
constexpr uint8_t kRequest = 0x01;

// 0x16 Transfer status response.
namespace status_response {
constexpr size_t kS0 = 1;
constexpr size_t kS1 = 2;
constexpr size_t kRetries = 3;    // 2 bytes: retries done
constexpr size_t kBytesRead = 5;  // 2 bytes: bytes the chip has read so far
constexpr size_t kSize = 7;
}  // namespace status_response

// S0, the first status byte of a transfer status response and of a read response. A read response
// fetched after a good transfer usually says idle, not complete.
enum : uint8_t { kS0Idle = 0, kS0Busy = 1, kS0Complete = 2, kS0Failed = 3 };

// S1 while S0 says busy: where the transfer stands.
enum : uint8_t {
    kS1BusyAddressAcked = 0,
    kS1BusyAddressNacked = 1,  // the address was not acknowledged; retrying
    kS1BusyReading = 2,
    kS1BusyWriting = 3,
};

// S1 once S0 says complete or failed: why it ended.
enum : uint8_t {
    kS1EndTimeout = 0,  // the address was not acknowledged (every retry timed out)
    kS1EndBusNotFree = 1,
    kS1EndArbitrationLost = 2,
    kS1EndReadIncomplete = 3,
    kS1EndWriteIncomplete = 4,
    kS1EndSucceededAfterRetries = 5,
};

inline void PutBigEndian16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

inline void PutBigEndian32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

inline uint16_t GetBigEndian16(const uint8_t* at)
{
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

inline uint32_t GetBigEndian32(const uint8_t* at)
{
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

}  // namespace cp2112
