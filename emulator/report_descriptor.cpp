#include "emulator/report_descriptor.h"

#include "hidsmbus/cp2112_reports.h"

#include <initializer_list>

namespace {

// The chip's feature reports and the data bytes each carries after its ID: reset, GPIO configuration,
// GPIO get and set, version, SMBus configuration, and the one-time settings (lock, USB configuration,
// manufacturing strings). The longest, 63 bytes, makes the feature report length 64 on Windows.
constexpr uint8_t kFeatures[][2] = {
    {0x01, 1},
    {0x02, 4},
    {cp2112::kGetGpioValues, cp2112::gpio::kSize - 1},
    {0x04, 2},
    {cp2112::kGetVersionInfo, cp2112::version::kSize - 1},
    {cp2112::kSmbusConfig, cp2112::config::kSize - 1},
    {0x20, 1},
    {0x21, 9},
    {0x22, 63},
    {0x23, 63},
    {0x24, 63},
};
constexpr uint8_t kInputs[] = {cp2112::kReadResponse, cp2112::kTransferStatusResponse};
constexpr uint8_t kOutputs[] = {cp2112::kDataRead,  cp2112::kAddressRead,           cp2112::kForceReadResponse,
                                cp2112::kDataWrite, cp2112::kTransferStatusRequest, cp2112::kCancelTransfer};

// Byte by byte: GCC 12 at -O3 warns falsely (array-bounds) on vector::insert of a small array.
void Append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t byte : bytes)
        out.push_back(byte);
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
