#include "emulator/usb_face/usb_descriptors.h"

#include "hidsmbus/cp2112_reports.h"

#include <linux/usb/functionfs.h>

#include <initializer_list>

namespace {

constexpr uint8_t kInEndpoint = 0x81;
constexpr uint8_t kOutEndpoint = 0x01;

// The chip's feature reports and the data bytes each carries after its ID: reset, GPIO configuration,
// GPIO get and set, version, SMBus configuration, and the one-time settings (lock, USB configuration,
// manufacturing strings). The longest, 63 bytes, makes the feature report length 64 on Windows.
constexpr uint8_t kFeatures[][2] = {
    {0x01, 1}, {0x02, 4}, {cp2112::kGetGpioValues, 2}, {0x04, 2}, {cp2112::kGetVersionInfo, 2},
    {cp2112::kSmbusConfig, cp2112::kConfigReportSize - 1},
    {0x20, 1}, {0x21, 9}, {0x22, 63}, {0x23, 63}, {0x24, 63},
};
constexpr uint8_t kInputs[] = {cp2112::kReadResponse, cp2112::kTransferStatusResponse};
constexpr uint8_t kOutputs[] = {cp2112::kDataRead, cp2112::kAddressRead, cp2112::kForceReadResponse,
                                cp2112::kDataWrite, cp2112::kTransferStatusRequest, cp2112::kCancelTransfer};

// Byte by byte: GCC 12 at -O3 warns falsely (array-bounds) on vector::insert of a small array.
void Append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t byte : bytes)
        out.push_back(byte);
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    for (uint8_t byte : bytes)
        out.push_back(byte);
}

void PutLittleEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendInterface(std::vector<uint8_t>& out, uint8_t intervalCode)
{
    Append(out, {9, 0x04, 0, 0, 2, 0x03, 0, 0, 0});  // HID class, no boot protocol
    Append(out, HidClassDescriptor());
    for (uint8_t address : {kInEndpoint, kOutEndpoint})
        Append(out, {7, 0x05, address, 0x03, static_cast<uint8_t>(cp2112::kReportSize), 0, intervalCode});
}

}  // namespace

std::vector<uint8_t> HidReportDescriptor()
{
    std::vector<uint8_t> d = {
        0x06, 0x00, 0xFF,  // usage page: vendor defined
        0x09, 0x01,        // usage 1
        0xA1, 0x01,        // collection: application
        0x15, 0x00,        //   logical minimum 0
        0x26, 0xFF, 0x00,  //   logical maximum 255
        0x75, 0x08,        //   report size: 8 bits
    };
    for (const auto& feature : kFeatures)
        Append(d, {0x85, feature[0], 0x95, feature[1], 0x09, 0x01, 0xB1, 0x02});
    // Interrupt reports are 64 bytes with their ID, in both directions.
    const uint8_t dataBytes = static_cast<uint8_t>(cp2112::kReportSize - 1);
    for (uint8_t id : kInputs)
        Append(d, {0x85, id, 0x95, dataBytes, 0x09, 0x01, 0x81, 0x02});
    for (uint8_t id : kOutputs)
        Append(d, {0x85, id, 0x95, dataBytes, 0x09, 0x01, 0x91, 0x02});
    d.push_back(0xC0);  // end collection
    return d;
}

std::vector<uint8_t> HidClassDescriptor()
{
    // HID 1.01, no country code, one report descriptor.
    const size_t length = HidReportDescriptor().size();
    return {9, 0x21, 0x01, 0x01, 0, 1, 0x22, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
}

std::vector<uint8_t> FunctionFsDescriptors()
{
    std::vector<uint8_t> fullSpeed;
    AppendInterface(fullSpeed, 1);  // 1 ms frames
    std::vector<uint8_t> highSpeed;
    AppendInterface(highSpeed, 4);  // 2^(4-1) microframes of 125 us
    constexpr uint32_t kDescriptorsPerSpeed = 4;

    std::vector<uint8_t> blob;
    PutLittleEndian32(blob, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    PutLittleEndian32(blob, 0);  // length, filled in below
    PutLittleEndian32(blob, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
    PutLittleEndian32(blob, kDescriptorsPerSpeed);
    PutLittleEndian32(blob, kDescriptorsPerSpeed);
    Append(blob, fullSpeed);
    Append(blob, highSpeed);
    const uint32_t length = static_cast<uint32_t>(blob.size());
    for (int i = 0; i < 4; ++i)
        blob[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return blob;
}

std::vector<uint8_t> FunctionFsStrings()
{
    // The device's own strings live in configfs; the interface has none.
    std::vector<uint8_t> blob;
    PutLittleEndian32(blob, FUNCTIONFS_STRINGS_MAGIC);
    PutLittleEndian32(blob, 16);
    PutLittleEndian32(blob, 0);
    PutLittleEndian32(blob, 0);
    return blob;
}
