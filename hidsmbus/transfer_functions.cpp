// SMBus transfers: address reads with their status and read responses, and data writes.
#include "hidsmbus/hid_smbus.h"
#include "hidsmbus/in_reports.h"
#include "hidsmbus/open_devices.h"

#include <cstring>

using namespace cp2112;

namespace {

// Sends one interrupt OUT report, always at full length and zero-padded.
bool SendReport(OpenDevice& device, const uint8_t (&report)[kReportSize])
{
    // Succeeds only when the transport reports at least kReportSize bytes written; a short write
    // or a negative return both give false, which callers turn into HID_SMBUS_WRITE_ERROR.
    return HidTransportWrite(device.transport, report, kReportSize) >= static_cast<int>(kReportSize);
}

}  // namespace

// Checks the handle, then the parameters, then the length, each with its own status; drops queued
// read responses; then sends one address-read report with the target address, the byte count and
// the register bytes. Success means only that the report went out: the data arrives later as read
// responses.
HidSmbusStatus HidSmbus_AddressReadRequest(HidSmbusDevice device, uint8_t address, uint16_t bytesToRead,
                                           uint8_t registerLength, const uint8_t* registerBytes)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    // The address is taken with its read/write bit clear, so only even values pass: 0xA0 is
    // accepted, 0xA1 is refused. registerBytes must hold registerLength bytes, from 1 up to
    // address_read::kMaxRegisterLength.
    if ((address & 1) != 0 || registerLength < 1 || registerLength > address_read::kMaxRegisterLength ||
        registerBytes == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    if (bytesToRead < 1 || bytesToRead > kMaxReadLength)
        return HID_SMBUS_INVALID_REQUEST_LENGTH;
    // A new transfer begins: read responses still queued belong to the last one and must not be
    // taken for this one's answer.
    if (!DropWaitingInReports(*opened, kReadResponse))
        return HID_SMBUS_READ_ERROR;
    // The first byte is the report ID; aggregate initialization zeroes every other byte, so
    // register slots past registerLength go out as zero.
    uint8_t report[kReportSize] = {kAddressRead};
    report[address_read::kAddress] = address;
    // Written high byte first: 300 becomes 0x01, 0x2C.
    PutBigEndian16(&report[address_read::kBytesToRead], bytesToRead);
    report[address_read::kRegisterLength] = registerLength;
    std::memcpy(&report[address_read::kRegister], registerBytes, registerLength);
    return SendReport(*opened, report) ? HID_SMBUS_SUCCESS : HID_SMBUS_WRITE_ERROR;
}

HidSmbusStatus HidSmbus_TransferStatusRequest(HidSmbusDevice device)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    // A status response still queued answers an earlier request: drop it so the next one is ours.
    if (!DropWaitingInReports(*opened, kTransferStatusResponse))
        return HID_SMBUS_READ_ERROR;
    uint8_t report[kReportSize] = {kTransferStatusRequest};
    report[kRequestFlag] = kRequest;
    return SendReport(*opened, report) ? HID_SMBUS_SUCCESS : HID_SMBUS_WRITE_ERROR;
}

// Waits for the next transfer status response; a failure from WaitForInReport comes back as it is,
// and on any failure the four outputs are left unwritten.
HidSmbusStatus HidSmbus_GetTransferStatusResponse(HidSmbusDevice device, uint8_t* status, uint8_t* detailedStatus,
                                                  uint16_t* retries, uint16_t* bytesRead)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    if (status == nullptr || detailedStatus == nullptr || retries == nullptr || bytesRead == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    InReport report;
    HidSmbusStatus result = WaitForInReport(*opened, kTransferStatusResponse, report);
    if (result != HID_SMBUS_SUCCESS)
        return result;
    // A report too short to reach every field is refused before any of them is read.
    if (report.length < status_response::kSize)
        return HID_SMBUS_READ_ERROR;
    *status = report.bytes[status_response::kS0];
    *detailedStatus = report.bytes[status_response::kS1];
    *retries = GetBigEndian16(&report.bytes[status_response::kRetries]);
    *bytesRead = GetBigEndian16(&report.bytes[status_response::kBytesRead]);
    return HID_SMBUS_SUCCESS;
}

// Unlike the requests above, sends without dropping queued responses; bytesWanted goes out high
// byte first, within 1 to kMaxReadLength.
HidSmbusStatus HidSmbus_ForceReadResponse(HidSmbusDevice device, uint16_t bytesWanted)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    if (bytesWanted < 1 || bytesWanted > kMaxReadLength)
        return HID_SMBUS_INVALID_REQUEST_LENGTH;
    uint8_t report[kReportSize] = {kForceReadResponse};
    PutBigEndian16(&report[force_read::kBytesWanted], bytesWanted);
    return SendReport(*opened, report) ? HID_SMBUS_SUCCESS : HID_SMBUS_WRITE_ERROR;
}

HidSmbusStatus HidSmbus_GetReadResponse(HidSmbusDevice device, uint8_t* status, uint8_t* buffer, uint8_t bufferSize,
                                        uint8_t* bytesRead)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    // bufferSize must reach HID_SMBUS_READ_RESPONSE_SIZE even when fewer bytes will arrive, so any
    // response's data fits.
    if (status == nullptr || buffer == nullptr || bytesRead == nullptr || bufferSize < HID_SMBUS_READ_RESPONSE_SIZE)
        return HID_SMBUS_INVALID_PARAMETER;
    InReport report;
    HidSmbusStatus result = WaitForInReport(*opened, kReadResponse, report);
    if (result != HID_SMBUS_SUCCESS)
        return result;
    // The count byte comes from the device: a report that claims more than it can hold, or more
    // than actually arrived, is malformed and nothing of it is copied.
    const size_t count =
        report.length > read_response::kCount ? report.bytes[read_response::kCount] : read_response::kMaxData + 1;
    // When the report is too short to hold the count byte, count was set to kMaxData + 1, which
    // fails the first test here and so ends as a read error. Otherwise, with a count of 5, the
    // report must reach at least kData + 5 bytes.
    if (count > read_response::kMaxData || read_response::kData + count > report.length)
        return HID_SMBUS_READ_ERROR;
    *status = report.bytes[read_response::kStatus];
    // Only count bytes are written; the rest of the caller's buffer keeps what it held.
    std::memcpy(buffer, &report.bytes[read_response::kData], count);
    *bytesRead = static_cast<uint8_t>(count);
    return HID_SMBUS_SUCCESS;
}

HidSmbusStatus HidSmbus_WriteRequest(HidSmbusDevice device, uint8_t address, const uint8_t* bytes, uint8_t count)
{
    OpenDevice* opened = FindOpenDevice(device);
    if (opened == nullptr)
        return HID_SMBUS_INVALID_DEVICE_OBJECT;
    if ((address & 1) != 0 || bytes == nullptr)
        return HID_SMBUS_INVALID_PARAMETER;
    // Write counts run from 1 to data_write::kMaxData, checked after the address rule, so a bad
    // address wins over a bad length.
    if (count < 1 || count > data_write::kMaxData)
        return HID_SMBUS_INVALID_REQUEST_LENGTH;
    uint8_t report[kReportSize] = {kDataWrite};
    report[data_write::kAddress] = address;
    report[data_write::kCount] = count;
    std::memcpy(&report[data_write::kData], bytes, count);
    return SendReport(*opened, report) ? HID_SMBUS_SUCCESS : HID_SMBUS_WRITE_ERROR;
}
