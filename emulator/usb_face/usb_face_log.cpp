// The USB face's log: every data write as it reached the face, the requests a busy chip held, and
// every report in and out with its time.
#include "clock/device_time.h"
#include "emulator/hex_bytes.h"
#include "emulator/usb_face/usb_face.h"

#include <algorithm>
#include <fstream>
#include <vector>

using namespace cp2112;

namespace {

uint64_t g_startUs = 0;
std::vector<std::string> g_writes;
std::vector<std::string> g_trace;
int g_busyRequests = 0;

}  // namespace

void StartFaceLog()
{
    g_startUs = NowUs();
}

void Trace(const char* what, const uint8_t* report, size_t length)
{
    g_trace.push_back(std::to_string(NowUs() - g_startUs) + " " + what + " " +
                      HexBytes(report, std::min<size_t>(length, 24)));
}

void LogDataWrite(const uint8_t* report, size_t length, uint64_t arrivedUs)
{
    if (length >= data_write::kData && report[0] == kDataWrite)
        g_writes.push_back(std::to_string(arrivedUs - g_startUs) + " " +
                           HexBytes(&report[data_write::kData],
                                    std::min<size_t>(report[data_write::kCount], length - data_write::kData)));
}

void CountBusyRequest()
{
    ++g_busyRequests;
}

void WriteFaceLog(const std::string& file)
{
    std::ofstream log(file);
    for (const std::string& write : g_writes)
        log << "write " << write << "\n";
    log << "busy-requests " << g_busyRequests << "\n";
    for (const std::string& line : g_trace)
        log << "trace " << line << "\n";
}
