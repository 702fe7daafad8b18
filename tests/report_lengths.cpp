// For the test machine: the report lengths Windows' HID API gives for the first attached bridge.
//   vornic-report-lengths      prints "input N output N feature N", exit 0; 1 when no bridge opens
#include "hidsmbus/hid_transport.h"

#include <cstdio>

int main()
{
    const std::vector<HidDeviceListing> bridges = HidTransportList(0x10C4, 0x1A22);
    bool inUse = false;
    HidTransportDevice* device = bridges.empty() ? nullptr : HidTransportOpen(bridges.front().path, &inUse);
    if (device == nullptr) {
        std::fputs("vornic-report-lengths: no bridge could be opened\n", stderr);
        return 1;
    }
    HidReportLengths lengths;
    const bool known = HidTransportReportLengths(device, &lengths);
    HidTransportClose(device);
    if (!known) {
        std::fputs("vornic-report-lengths: the platform does not give report lengths\n", stderr);
        return 1;
    }
    std::printf("input %zu output %zu feature %zu\n", lengths.input, lengths.output, lengths.feature);
    return 0;
}
