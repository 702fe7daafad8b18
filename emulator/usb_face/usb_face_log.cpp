// The USB face's log: every data write as it reached the face, the requests a busy chip held, and
// every report in and out with its time.
#include "clock/device_time.h"
#include "emulator/hex_bytes.h"
#include "emulator/usb_face/usb_face.h"

#include <algorithm>
#include <fstream>
#include <vector>

using namespace cp2112;

void StartFaceLog()
{
    g_face.log.startUs = NowUs();
}

void Trace(const char* what, const uint8_t* report, size_t length)
{
    g_face.log.trace.push_back(std::to_string(NowUs() - g_face.log.startUs) + " " + what + " " +
                               HexBytes(report, std::min<size_t>(length, 24)));
}

void LogDataWrite(const uint8_t* report, size_t length, uint64_t arrivedUs)
{
    if (length >= data_write::kData && report[0] == kDataWrite)
        g_face.log.writes.push_back(std::to_string(arrivedUs - g_face.log.startUs) + " " +
                                    HexBytes(&report[data_write::kData],
                                             std::min<size_t>(report[data_write::kCount], length - data_write::kData)));
}

void CountBusyRequest()
{
    ++g_face.log.busyRequests;
}

void WriteFaceLog(const std::string& file)
{
    std::ofstream log(file);
    for (const std::string& write : g_face.log.writes)
        log << "write " << write << "\n";
    log << "busy-requests " << g_face.log.busyRequests << "\n";
    for (const std::string& line : g_face.log.trace)
        log << "trace " << line << "\n";
}
