#include "hidsmbus/report_descriptor_lengths.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

// The global items that size a report.
struct Globals {
    uint32_t reportSize = 0;   // bits per field
    uint32_t reportCount = 0;  // fields
    uint32_t reportId = 0;
};

uint32_t ItemValue(const uint8_t* data, size_t length)
{
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i)
        value |= static_cast<uint32_t>(data[i]) << (8 * i);
    return value;
}

}  // namespace

bool ReportLengthsFromDescriptor(const uint8_t* descriptor, size_t size, HidReportLengths* lengths)
{
    Globals globals;
    std::vector<Globals> pushed;
    // Bits of each report, by kind (0 input, 1 output, 2 feature) and report ID.
    std::map<std::pair<int, uint32_t>, uint64_t> bits;
    size_t at = 0;
    while (at < size) {
        const uint8_t prefix = descriptor[at];
        if (prefix == 0xFE) {
            // A long item: its data size is in the next byte; it never sizes a report.
            if (at + 2 >= size || at + 3 + descriptor[at + 1] > size)
                return false;
            at += 3 + descriptor[at + 1];
            continue;
        }
        const size_t dataLength = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        if (at + 1 + dataLength > size)
            return false;
        const uint32_t value = ItemValue(&descriptor[at + 1], dataLength);
        switch (prefix & 0xFC) {
        case 0x74:
            globals.reportSize = value;
            break;
        case 0x94:
            globals.reportCount = value;
            break;
        case 0x84:
            globals.reportId = value;
            break;
        case 0xA4:
            pushed.push_back(globals);
            break;
        case 0xB4:
            if (!pushed.empty()) {
                globals = pushed.back();
                pushed.pop_back();
            }
            break;
        case 0x80:
        case 0x90:
        case 0xB0: {
            const int kind = (prefix & 0xFC) == 0x80 ? 0 : (prefix & 0xFC) == 0x90 ? 1 : 2;
            bits[{kind, globals.reportId}] += static_cast<uint64_t>(globals.reportSize) * globals.reportCount;
            break;
        }
        default:
            break;
        }
        at += 1 + dataLength;
    }
    size_t longest[3] = {0, 0, 0};
    for (const auto& [key, reportBits] : bits)
        longest[key.first] = std::max<size_t>(longest[key.first], (reportBits + 7) / 8);
    // A kind the device has no report of has length 0.
    lengths->input = longest[0] > 0 ? longest[0] + 1 : 0;
    lengths->output = longest[1] > 0 ? longest[1] + 1 : 0;
    lengths->feature = longest[2] > 0 ? longest[2] + 1 : 0;
    lengths->descriptorLength = size;
    return true;
}
