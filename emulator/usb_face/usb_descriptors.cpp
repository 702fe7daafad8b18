#include "emulator/usb_face/usb_descriptors.h"

#include "emulator/report_descriptor.h"
#include "hidsmbus/cp2112_reports.h"

#include <linux/usb/functionfs.h>

#include <initializer_list>

namespace {

constexpr uint8_t kInEndpoint = 0x81;
constexpr uint8_t kOutEndpoint = 0x01;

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
    for (size_t i = 0; i < 4; ++i)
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
