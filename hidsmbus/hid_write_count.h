#pragma once
// What a completed HID output write tells the caller. A HID class driver sends an output report whole
// or not at all, but the count it hands back varies: Windows gives the report's full length, Wine one
// byte less for a device with report IDs (it leaves the ID byte out of the count). So any count above
// 0 from a write that completed means the caller's whole report went out; 0 (cancelled after the
// time-out) and -1 (failed) mean it did not.
#include <cstddef>

inline int ReportBytesWritten(int completedCount, size_t reportLength)
{
    return completedCount > 0 ? static_cast<int>(reportLength) : -1;
}
